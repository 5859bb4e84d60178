#pragma once

// The system's reason for an error as a program of ours says it: in the language its
// environment names (Qt sets the C library's locale from it), so that a test holds under any.

#include <clocale>
#include <cstring>
#include <locale.h>
#include <string>

inline std::string SystemReason(int error) {
    const locale_t here = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (here == static_cast<locale_t>(nullptr)) {
        return std::strerror(error);
    }
    std::string reason = ::strerror_l(error, here);
    ::freelocale(here);
    return reason;
}

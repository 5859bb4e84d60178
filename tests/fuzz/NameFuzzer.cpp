// libFuzzer harness for the root suite's name and the UTF-8 cut: for any bytes, the name
// is at most 255 bytes, a prefix of the trimmed path's file name, and valid UTF-8
// whenever the path is; a cut to any length is a prefix that fits and splits no sequence.

#include "Require.h"
#include "platform/system/ModulePath.h"
#include "platform/system/SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

void CheckName(std::string_view path) {
    const std::string name = sys::TestNameFromPath(path);
    const std::string_view trimmed = sys::TrimBlanks(path);
    const std::size_t slash = trimmed.find_last_of('/');
    const std::string_view fileName =
        slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    Require(name.size() <= sys::MaxTestNameLength);
    Require(fileName.starts_with(name));
    if (IsValidUtf8(path)) {
        Require(IsValidUtf8(name));
        // Only a split sequence is dropped: at most three bytes short of the limit.
        Require(name.size() == fileName.size() || name.size() + 3 >= sys::MaxTestNameLength);
    }
}

void CheckCut(std::string_view text, std::size_t maxBytes) {
    const std::string cut = sys::TruncateUtf8(text, maxBytes);
    Require(cut.size() <= maxBytes);
    Require(text.starts_with(cut));
    if (text.size() <= maxBytes) {
        Require(cut.size() == text.size());
    }
    if (IsValidUtf8(text)) {
        Require(IsValidUtf8(cut));
        Require(cut.size() == text.size() || cut.size() + 3 >= maxBytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckName(input);
    // The first byte picks a cut length around the sizes that matter; the rest is the text.
    if (!input.empty()) {
        CheckCut(input.substr(1), static_cast<unsigned char>(input[0]));
    }
    return 0;
}

#include "platform/system/StandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace sys {

void OpenClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // open takes the lowest free descriptor, which is this one; not close-on-exec, so
            // the programs this one starts find theirs open too.
            const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
        }
    }
}

} // namespace sys

/*
 * Reads a file into memory through a POSIX descriptor and turns errno into a message for the
 * caller.
 */
#include "tools/modem/base/read_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvero::sim {

std::optional<std::string> read_whole_file(const std::string& path, std::string& why)
{
    auto failed = [&](int err) {
        why = path + ": cannot read: " + std::strerror(err);
        return std::nullopt;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(errno);
    // A directory opens, and only its first read would fail; say so at once.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return failed(EISDIR);
    }
    std::string text;
    char buf[65536];
    for (;;) {
        // A read may give fewer bytes than asked, as from a pipe, so only 0 ends the loop; one
        // interrupted by a signal (EINTR) is tried again.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            // Kept before close(), which may change errno.
            const int err = errno;
            ::close(fd);
            return failed(err);
        }
    }
    ::close(fd);
    return text;
}

}  // namespace talvero::sim

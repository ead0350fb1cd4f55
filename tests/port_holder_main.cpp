// Another program with a serial device open, for the tests of a port that is shared or
// held:   port_holder DEVICE [exclusive] [hidden]
// exclusive: takes the device's exclusive flag, as ModemManager does; hidden: its own user
// cannot look into its descriptors, as with another user's program (root still can).
// Prints "holding" once the device is open, and keeps it open until standard input closes.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: port_holder DEVICE [exclusive] [hidden]\n");
        return 2;
    }
    bool exclusive = false;
    bool hidden = false;
    for (int i = 2; i < argc; ++i) {
        exclusive = exclusive || std::strcmp(argv[i], "exclusive") == 0;
        hidden = hidden || std::strcmp(argv[i], "hidden") == 0;
    }
    // A process that may not be dumped has its /proc entries owned by root.
    if (hidden && ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        std::perror("port_holder: prctl");
        return 1;
    }
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::perror("port_holder: open");
        return 1;
    }
    if (exclusive && ::ioctl(fd, TIOCEXCL) != 0) {
        std::perror("port_holder: TIOCEXCL");
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {}
    // The flag stays on a device whose other side is open; it was ours to take.
    if (exclusive) ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    return 0;
}

// Listing the ports with many virtual ones present: 50 pseudo-terminals, each with a link
// in /dev as the simulated module makes (root), or in a folder of its own otherwise (then
// only the search for links is timed there, since the list looks in /dev).

#include "bench/bench_support.h"
#include "ports/port_list.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace talvero::bench {

// Makes pseudo-terminals with a link to each, times the full port list and then the link search
// alone, and takes the links away again before printing. The masters are kept open until both
// timings are done, since a pseudo-terminal's device goes away with its master and the links would
// then point at nothing.
int bench_port_list(int argc, char** argv)
{
    const int links = static_cast<int>(option(argc, argv, "--links", 50));
    const int runs = static_cast<int>(option(argc, argv, "--runs", 21));
    namespace fs = std::filesystem;

    const bool in_dev = ::access("/dev", W_OK) == 0;
    // The process id in the name keeps the folders of two runs at the same time apart.
    const fs::path dir =
        in_dev ? fs::path("/dev")
               : fs::temp_directory_path() / ("talvero-bench-ports-" + std::to_string(::getpid()));
    if (!in_dev) fs::create_directories(dir);

    std::vector<int> masters;
    std::vector<fs::path> made;
    for (int i = 0; i < links; ++i) {
        const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Stops at the first pseudo-terminal that cannot be had and measures with those made so
        // far. With 30 links out of 50 the figures are still printed, but the function returns 1.
        if (m < 0 || ::grantpt(m) != 0 || ::unlockpt(m) != 0) break;
        masters.push_back(m);
        const fs::path link = dir / ("ttyTALVEROBENCH" + std::to_string(i));
        std::error_code ec;
        // The error code keeps a failure from throwing. A link that was already there is not added
        // to made, so the cleanup does not remove it.
        fs::create_symlink(::ptsname(m), link, ec);
        if (!ec) made.push_back(link);
    }

    // Gives the median time and the count from the last run. With 21 runs the median is the 11th
    // smallest time.
    auto time_it = [&](auto&& list) {
        std::vector<double> t;
        std::size_t found = 0;
        for (int r = 0; r < runs; ++r) {
            const auto start = Clock::now();
            found = list();
            t.push_back(ms(Clock::now() - start));
        }
        return std::make_pair(percentile(t, 50), found);
    };
    const auto [whole, listed] = time_it([] { return ports::list_serial_ports().size(); });
    const auto [search, virtuals] = time_it([&] { return ports::virtual_serial_ports(dir.string()).size(); });

    for (const auto& l : made) fs::remove(l);
    for (int m : masters) ::close(m);
    // Only the temporary folder is removed whole; in /dev the loop above takes away just the links
    // made here.
    if (!in_dev) fs::remove_all(dir);

    std::printf("%zu links to pseudo-terminals in %s; list_serial_ports() found %zu ports in %.2f ms "
                "(median of %d), the link search alone %zu in %.2f ms\n",
                made.size(), dir.c_str(), listed, whole, runs, virtuals, search);
    const std::string what = std::to_string(made.size()) + " pty links";
    if (in_dev) {
        row("port list with " + what + " (median)", fmt("%.2f ms", whole), "<= 100 ms",
            verdict(whole <= 100));
    } else {
        // The full list was timed here too, but it does not look in the temporary folder, so its
        // time says nothing about the links.
        row("port list with " + what, "not measured (needs root for /dev)", "<= 100 ms", "-");
    }
    row("link search with " + what + " (median)", fmt("%.2f ms", search), "-", "-");
    return made.size() == static_cast<std::size_t>(links) ? 0 : 1;
}

}  // namespace talvero::bench

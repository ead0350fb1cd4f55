// talvero_bench BENCHMARK [options]: runs one benchmark, prints its figures and the rows of
// the summary table ("ROW\t..."). bench/run.sh runs them all, each in its own process.

#include "bench/bench_support.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

// Looks the first argument up in a table of benchmarks and runs the one whose name matches
// exactly, with that function's return value as the exit status. A missing or unknown name prints
// the usage instead and gives 2, which tells it apart from the 1 a benchmark returns when it could
// not do its work.
int main(int argc, char** argv)
{
    using namespace talvero::bench;
    // options is only printed in the usage. The fallbacks that count are those each benchmark
    // passes to option(), so a changed default has to be changed in both places.
    struct Entry {
        const char* name;
        int (*run)(int, char**);
        const char* options;
    };
    const Entry benchmarks[] = {
        {"reaction", bench_reaction, "[--runs 20] [--delay 20]"},
        {"round-trip", bench_round_trip, "[--sends 50] [--delay 5]"},
        {"drain", bench_drain, "[--lines 1000000] [--drains 21]"},
        {"throughput", bench_throughput, "[--mb 50]"},
        {"received", bench_received, "[--lines 1000000] [--chars 64]"},
        {"view", bench_view, "[--lines 1000000] [--resizes 5] [--lines-per-block 64] [--table 1]"},
        {"reaction-log", bench_reaction_log, "[--runs 8] [--lines 1000000] [--delay 20]"},
        {"chatty", bench_chatty,
         "[--seconds 60] [--period 50] [--chars 40] [--lines-per-block 64] [--lines 0]"},
        {"feed", bench_feed, "[--seconds 60] [--period 50] [--chars 40]"},
        {"append", bench_append, "[--lines 100000] [--appends 101] [--lines-per-block 64]"},
        {"port-list", bench_port_list, "[--links 50] [--runs 21]"},
    };
    if (argc >= 2) {
        for (const Entry& e : benchmarks) {
            if (std::strcmp(argv[1], e.name) == 0) {
                // Qt picks its platform when the QApplication is constructed, so this has to come
                // first. A platform already set in the environment is kept.
                if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
                QApplication qapp(argc, argv);
                return e.run(argc, argv);
            }
        }
    }
    std::fprintf(stderr, "usage:\n");
    for (const Entry& e : benchmarks) std::fprintf(stderr, "  %s %s %s\n", argv[0], e.name, e.options);
    return 2;
}

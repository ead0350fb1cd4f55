// The reader's throughput: bytes from the simulated module through the pseudo-terminal and
// the reader into response_buffer, timed from the first chunk taken to the last.

#include "bench/bench_support.h"
#include "link/link_state.h"
#include "link/reader.h"
#include "serial/serial_port.h"
#include "text/utf8.h"
#include "tools/modem/modem_sim.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace talvero::bench {

int bench_throughput(int argc, char** argv)
{
    const auto mb = static_cast<std::size_t>(option(argc, argv, "--mb", 50));
    constexpr std::uint64_t kSeed = 11;

    // Cut after a whole line, so the decoder holds nothing back at the end.
    std::string payload = sim::flood_payload((mb << 20) + 64, kSeed);
    payload.resize(payload.rfind("\r\n", mb << 20) + 2);
    const std::size_t decoded = text::decode_utf8(payload).size();

    auto rig = std::make_unique<ReaderRig>();
    if (!rig->ok()) return 1;
    sim::ModemSim& sim = rig->sim;
    link::LinkState& state = rig->state;

    std::size_t taken = 0, chunks = 0;
    Clock::time_point first{}, last{};
    std::thread consumer([&] {
        while (taken < decoded) {
            auto chunk = state.response_buffer.take(1000ms);
            if (!chunk) {
                if (sim.record().bytes_written >= payload.size() && state.response_buffer.empty()) {
                    std::this_thread::sleep_for(1s);
                    if (state.response_buffer.empty()) break;  // nothing more will come
                }
                continue;
            }
            last = Clock::now();
            if (chunks++ == 0) first = last;
            taken += chunk->size();
        }
    });
    sim.flood(payload.size(), kSeed);
    consumer.join();
    rig.reset();

    const double seconds = ms(last - first) / 1000.0;
    const double rate = static_cast<double>(payload.size()) / 1e6 / seconds;
    std::printf("reader: %zu bytes sent, %zu of %zu decoded bytes taken in %zu chunks over %.3f s\n",
                payload.size(), taken, decoded, chunks, seconds);
    row(fmt("reader throughput (%zu MB flood)", mb), fmt("%.1f MB/s", rate), ">= 10 MB/s",
        verdict(taken == decoded && rate >= 10.0));
    return taken == decoded ? 0 : 1;
}

}  // namespace talvero::bench

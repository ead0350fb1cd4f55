// The reader's throughput: bytes from the simulated module through the pseudo-terminal and
// the reader to a wait that listens (and the log's lines to the window's side), timed from the
// first piece heard to the last.

#include "bench/bench_support.h"
#include "link/at_exchange.h"
#include "link/link_state.h"
#include "link/reader.h"
#include "serial/serial_port.h"
#include "text/utf8.h"
#include "tools/modem/modem_sim.h"

#include <atomic>
#include <memory>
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

    std::size_t taken = 0, chunks = 0;  // written by the reader, under the hub's lock
    Clock::time_point first{}, last{};
    auto listener =
        std::make_unique<link::AtExchange::Listener>(state.listeners, [&](std::string_view piece) {
            last = Clock::now();
            if (chunks++ == 0) first = last;
            taken += piece.size();
            return taken >= decoded;
        });
    sim.flood(payload.size(), kSeed);
    // Until all is heard, or the module has written all and nothing has come for a second.
    std::size_t seen = 0;
    while (!listener->wait_until(Clock::now() + 1s, [] { return false; })) {
        const std::size_t now = listener->locked([&] { return taken; });
        if (now == seen && sim.record().bytes_written >= payload.size()) break;
        seen = now;
    }
    const std::size_t heard = listener->locked([&] { return taken; });
    listener.reset();  // before the link it listens to
    rig.reset();

    const double seconds = ms(last - first) / 1000.0;
    const double rate = static_cast<double>(payload.size()) / 1e6 / seconds;
    std::printf("reader: %zu bytes sent, %zu of %zu decoded bytes heard in %zu pieces over %.3f s\n",
                payload.size(), heard, decoded, chunks, seconds);
    row(fmt("reader throughput (%zu MB flood)", mb), fmt("%.1f MB/s", rate), ">= 10 MB/s",
        verdict(heard == decoded && rate >= 10.0));
    return heard == decoded ? 0 : 1;
}

}  // namespace talvero::bench

#pragma once
// A simulated SIMCom SIM7070G on a pseudo-terminal, for tests, benchmarks and for trying
// the program without the hardware. POSIX only, no Qt.
//
// The module runs on its own thread. It reads command lines from the master side of the
// pty and answers them with the module's framing and timing; the program opens the slave
// side (device_path(), or the /dev link) like any serial port.
//
// Threads: every public member may be called from any thread once start() has returned.
// Scenario changes take effect from the next command line (timers already running keep the
// values they were started with). The record is copied out under a lock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/modem/flood.h"
#include "tools/modem/pty.h"
#include "tools/modem/recorder.h"
#include "tools/modem/scenario.h"

namespace talvero::sim {

class ModemSim {
public:
    explicit ModemSim(Scenario scenario = {});
    ~ModemSim();
    ModemSim(const ModemSim&) = delete;
    ModemSim& operator=(const ModemSim&) = delete;

    // Opens the pty and starts the module. Throws std::system_error when no pty can be had.
    // With a link path, also publishes a symbolic link there to the slave; a failure to do
    // so is not fatal (see link_error()). An existing link whose target is gone is replaced.
    // With an owner, the slave is handed to that user (mode 0600), so that a module started
    // by root for its /dev link can be opened by the user who asked for it; a failure to do
    // so throws.
    void start(const std::string& link_path = {}, std::optional<DeviceOwner> owner = {});

    // Stops the module, closes the pty and removes the link. Immediate; idempotent.
    void stop();

    std::string device_path() const;  // e.g. /dev/pts/7
    std::string link_path() const;    // empty when no link was made
    std::string link_error() const;   // why the link was not made, if it was asked for

    // Closes the master side now; the slave then reads EIO and polls POLLHUP.
    void hang_up();
    bool hung_up() const;

    // Queues bytes for the wire, after whatever is already queued.
    void send_raw(std::string bytes);

    // Queues flood_payload(size, seed) for the wire, written as fast as the pty takes it.
    FloodSummary flood(std::size_t size, std::uint64_t seed = 1);

    Scenario scenario() const;
    void update(const std::function<void(Scenario&)>& change);

    Record record() const;
    // Waits until pred holds for the record (pred runs under the record's lock: keep it
    // short) or the time-out passes; returns whether it held.
    bool wait_until(const std::function<bool(const Record&)>& pred, Millis timeout) const;
    bool wait_for_lines(std::size_t count, Millis timeout) const;
    bool wait_for_line(std::string_view text, Millis timeout) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace talvero::sim

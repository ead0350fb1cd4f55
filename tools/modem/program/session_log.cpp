/*
 * Turns one session's record into tab-separated text and appends it to a log. The three lists of
 * the record are flattened into timed entries, sorted together by time and written under a header
 * line. Text from the wire passes through an escaper first, so a control byte in it cannot break a
 * row or a column.
 */
#include "tools/modem/program/session_log.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

namespace talvero::sim::program {
namespace {

// Printable, with anything else as \xNN, in quotes.
std::string quoted(std::string_view s)
{
    std::string out = "\"";
    // Unsigned, so that a byte such as 0xE9 compares above 0x7f and prints as \xE9 rather than as
    // a sign-extended negative number.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out + "\"";
}

}  // namespace

void write_session_log(const std::string& path, int session, const ModemSim& sim, Clock::time_point origin)
{
    std::ofstream log(path, std::ios::app);
    if (!log) {
        std::cerr << "talvero-modem-sim: cannot write " << path << "\n";
        return;
    }
    auto ms = [&](Clock::time_point t) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.3f", std::chrono::duration<double, std::milli>(t - origin).count());
        return std::string(buf);
    };
    struct Entry {
        Clock::time_point t;
        std::string text;
    };
    // One copy serves the whole log, so the entries and the totals in the header describe the same
    // moment.
    const Record rec = sim.record();
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < rec.lines.size(); ++i) {
        const auto& l = rec.lines[i];
        // The index written here is the one a result row repeats after its own #, which ties an
        // answer to its command.
        entries.push_back({l.end, ms(l.end) + "\tline\t#" + std::to_string(i) + "\tfirst " +
                                      ms(l.first_byte) + "\t" + quoted(l.text)});
    }
    for (const auto& r : rec.results)
        entries.push_back(
            {r.written, ms(r.written) + "\tresult\t#" + std::to_string(r.line) + "\t" + quoted(r.text)});
    for (const auto& u : rec.unsolicited)
        entries.push_back({u.written, ms(u.written) + "\tunsolicited\t" + quoted(u.text)});
    // Stable, so entries with equal times keep the order they were added in: lines, then results,
    // then unsolicited lines.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.t < b.t; });
    log << "# session " << session << " on " << sim.device_path()
        << "; ms from the program's start (steady clock); " << rec.bytes_written << " bytes written"
        << (rec.hung_up ? "; hung up" : "") << "\n";
    for (const auto& e : entries) log << e.text << "\n";
}

}  // namespace talvero::sim::program

#pragma once
// What the module keeps in its flash across a power cycle: the files written with
// AT+CFSWFILE (by directory index and name), the CA lists AT+CSSLCFG="convert" made of them,
// and the clock's time zone (the only part of AT+CCLK the manual saves). A replugged module
// is the same module, so the program hands the same Flash to each session. Any thread.

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/modem/certificate.h"

namespace talvero::sim {

class Flash {
public:
    // The file system's size: the manual's AT+CFSGFRS example reads 6391808. It is the only
    // bound on a file's size the manual gives (a write takes at most 10240 bytes).
    static constexpr std::size_t kCapacity = 6391808;

    using Key = std::pair<int, std::string>;  // directory index, file name

    std::optional<std::string> file(int index, const std::string& name) const;
    std::map<Key, std::string> files() const;
    // The file's size after writing size bytes with mode 0 (over the start of what is there)
    // or 1 (after it).
    std::size_t size_after(int index, const std::string& name, int mode, std::size_t size) const;
    // Writes bytes; false, and nothing written, when the file system would overflow.
    bool write(int index, const std::string& name, int mode, std::string_view bytes);
    bool remove(int index, const std::string& name);
    std::size_t free_space() const;

    // A converted CA list lives apart from its file: it stays when the file is deleted.
    void keep_ca_list(const std::string& name, std::vector<Certificate> list);
    std::optional<std::vector<Certificate>> ca_list(const std::string& name) const;

    int time_zone() const;
    void set_time_zone(int quarters);

private:
    std::size_t used_locked() const;

    mutable std::mutex mutex_;
    std::map<Key, std::string> files_;
    std::map<std::string, std::vector<Certificate>> ca_lists_;
    int time_zone_ = 0;
};

}  // namespace talvero::sim

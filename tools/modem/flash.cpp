/*
 * Keeps the files, CA lists and time zone in maps and a field behind one mutex. Readers get
 * copies, so what a caller holds does not change under it. Each public method locks for itself: a
 * figure from size_after() or free_space() can be out of date by the next call, and write() does
 * its own check under its own lock.
 */
#include "tools/modem/flash.h"

#include <algorithm>

namespace talvero::sim {

std::optional<std::string> Flash::file(int index, const std::string& name) const
{
    std::lock_guard lock(mutex_);
    auto it = files_.find({index, name});
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

std::map<Flash::Key, std::string> Flash::files() const
{
    std::lock_guard lock(mutex_);
    return files_;
}

std::size_t Flash::size_after(int index, const std::string& name, int mode, std::size_t size) const
{
    std::lock_guard lock(mutex_);
    auto it = files_.find({index, name});
    const std::size_t old = it == files_.end() ? 0 : it->second.size();
    // With 100 bytes there and 30 to write, mode 1 gives 130 and any other mode 100, since
    // overwriting never shortens a file.
    return mode == 1 ? old + size : std::max(old, size);
}

// The caller holds mutex_, which is not recursive: locking it again here would deadlock.
std::size_t Flash::used_locked() const
{
    std::size_t used = 0;
    for (const auto& [key, bytes] : files_) used += bytes.size();
    return used;
}

bool Flash::write(int index, const std::string& name, int mode, std::string_view bytes)
{
    std::lock_guard lock(mutex_);
    // A new name gets an empty entry here, which a refused write has to take out again.
    std::string& f = files_[{index, name}];
    const std::size_t old = f.size();
    const std::size_t grown = mode == 1 ? old + bytes.size() : std::max(old, bytes.size());
    // The old size leaves the total before the new one joins it: 1000 used, 100 growing to 130,
    // makes 1030.
    if (used_locked() - old + grown > kCapacity) {
        if (old == 0) files_.erase({index, name});
        return false;
    }
    if (mode == 1)
        f.append(bytes);
    else
        f.replace(0, std::min(old, bytes.size()), bytes);  // what lay past the new bytes stays
    return true;
}

bool Flash::remove(int index, const std::string& name)
{
    std::lock_guard lock(mutex_);
    return files_.erase({index, name}) > 0;
}

std::size_t Flash::free_space() const
{
    std::lock_guard lock(mutex_);
    return kCapacity - used_locked();
}

void Flash::keep_ca_list(const std::string& name, std::vector<Certificate> list)
{
    std::lock_guard lock(mutex_);
    ca_lists_[name] = std::move(list);
}

std::optional<std::vector<Certificate>> Flash::ca_list(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    auto it = ca_lists_.find(name);
    if (it == ca_lists_.end()) return std::nullopt;
    return it->second;
}

int Flash::time_zone() const
{
    std::lock_guard lock(mutex_);
    return time_zone_;
}

void Flash::set_time_zone(int quarters)
{
    std::lock_guard lock(mutex_);
    time_zone_ = quarters;
}

}  // namespace talvero::sim

#pragma once
// The module run by root on behalf of a user (--owner, or through sudo): the device is that
// user's, and so are the files the module opens.

#include <optional>

#include "tools/modem/pty.h"

namespace talvero::sim::program {

// Run through sudo by an ordinary user, that user (SUDO_UID, SUDO_GID); nullopt otherwise.
std::optional<DeviceOwner> sudo_user();

// While it lives, files are opened as the owner, on this thread: a sudo rule that allows only
// this program must not let its options read or write any file. Only the /dev link is made as
// root. Does nothing unless run by root with an owner. Throws UsageError when it cannot act
// as the user.
class AsOwner {
public:
    explicit AsOwner(const std::optional<DeviceOwner>& owner);
    ~AsOwner();
    AsOwner(const AsOwner&) = delete;
    AsOwner& operator=(const AsOwner&) = delete;

private:
    bool active_;
};

}  // namespace talvero::sim::program

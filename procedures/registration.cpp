#include "procedures/registration.h"

#include <chrono>
#include <string>

namespace talvero::procedures {

using text::LogKind;
using text::RegistrationForm;
using text::RegistrationPrefix;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kNotRegistered = 0, kHome = 1, kDenied = 3, kRoaming = 5;

std::optional<NetworkState> registered_state(std::optional<int> stat)
{
    if (stat == kHome) return NetworkState::home;
    if (stat == kRoaming) return NetworkState::roaming;
    return std::nullopt;
}

void log_registered(Steps& s, NetworkState state)
{
    s.log.log(LogKind::Info, state == NetworkState::home ? "Registered on the network (home)."
                                                         : "Registered on the network (roaming).");
}

}  // namespace

NetworkState judge_registration(std::optional<int> eps, std::optional<int> gprs)
{
    if (const auto r = registered_state(eps)) return *r;
    if (const auto r = registered_state(gprs)) return *r;
    // Denied where the other has nothing to offer either; a denial on one network while the
    // other still searches may yet end in a registration there.
    const bool denied = (eps == kDenied && (gprs == kDenied || gprs == kNotRegistered)) ||
                        (gprs == kDenied && eps == kNotRegistered);
    return denied ? NetworkState::denied : NetworkState::not_yet;
}

std::optional<int> answered_stat(std::string_view reply, RegistrationPrefix prefix)
{
    std::optional<int> stat;
    LineScanner lines;
    lines.feed(reply, [&](std::string_view line) {
        const auto r = text::read_registration(line);
        if (!r || r->prefix != prefix || r->form != RegistrationForm::read_answer) return false;
        stat = r->stat;
        return true;
    });
    return stat;
}

void UnsolicitedRegistration::feed(std::string_view piece)
{
    lines_.feed(piece, [&](std::string_view line) {
        const auto r = text::read_registration(line);
        if (!r || r->form != RegistrationForm::unsolicited) return false;
        if (r->prefix == RegistrationPrefix::cereg) eps_ = r->stat;
        if (r->prefix == RegistrationPrefix::cgreg) gprs_ = r->stat;
        return false;
    });
}

void UnsolicitedRegistration::clear()
{
    eps_.reset();
    gprs_.reset();
}

std::optional<NetworkState> UnsolicitedRegistration::registered() const
{
    if (const auto r = registered_state(eps_)) return r;
    return registered_state(gprs_);
}

bool wait_for_registration(Steps& s)
{
    link::AtExchange& at = s.at;
    // The lines the module sends by itself are heard for the whole poll, its pauses included:
    // one that says home or roaming ends the poll, though the answers are what it judges by.
    UnsolicitedRegistration reports;
    const auto listener = at.listen([&](std::string_view piece) {
        reports.feed(piece);
        return false;
    });
    auto reported = [&] { return listener->locked([&] { return reports.registered(); }); };
    const auto started = Clock::now();
    while (!s.over()) {
        if (const auto r = reported()) {
            log_registered(s, *r);
            return true;
        }
        if (Clock::now() - started >= s.t.registration_poll_limit) {
            s.log.log(LogKind::Warn, "No registration on the network after " +
                                         std::to_string(kRegistrationPollSeconds) +
                                         " s: the registration poll has ended.");
            return false;
        }
        listener->locked([&] { reports.clear(); });
        // Each answer is read from its own command's reply, in the answer's form only: a line
        // the module sent by itself in between is never taken for it.
        const link::CommandOutcome eps = s.wait("AT+CEREG?");
        if (s.over()) return false;
        const link::CommandOutcome gprs = s.wait("AT+CGREG?");
        if (s.over()) return false;
        NetworkState state = judge_registration(answered_stat(eps.reply, RegistrationPrefix::cereg),
                                                answered_stat(gprs.reply, RegistrationPrefix::cgreg));
        if (state == NetworkState::not_yet) state = reported().value_or(state);
        if (state == NetworkState::home || state == NetworkState::roaming) {
            log_registered(s, state);
            return true;
        }
        if (state == NetworkState::denied) {
            s.log.log(LogKind::Error, "Registration denied by the network.");
            return false;
        }
        s.log.log(LogKind::Warn, "Not registered yet... waiting...");
        if (!at.pause(s.t.registration_poll_pause)) return false;
    }
    return false;
}

}  // namespace talvero::procedures

/*
 * Answers the file system, TLS and clock commands, and decides whether an HTTPS handshake
 * succeeds. Files, converted CA lists and the time zone go to the scenario's flash, while the open
 * flag, the TLS contexts and the running clock live in ModuleState. The pieces meet in
 * tls_handshake_passes: a CA file is written with AT+CFSWFILE, converted with AT+CSSLCFG, named in
 * AT+SHSSL, and then checked against the URL's host, the server's CA and the clock.
 */
#include "tools/modem/commands_files.h"

#include "tools/modem/base/at_text.h"
#include "tools/modem/certificate.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace talvero::sim::detail {
namespace {

// The manual's limits (chapter 9, the file system; 11.2.1 AT+CSSLCFG; 13.2.2 AT+SHSSL).
constexpr std::size_t kFileNameMax = 230;
constexpr int kWriteMax = 10240;    // "(1-10240)" in the test form of AT+CFSWFILE
constexpr int kInputTimeMin = 100;  // ms, "(100-10000)"
constexpr int kInputTimeMax = 10000;
constexpr std::size_t kConvertNameMax = 50;
constexpr std::size_t kServerNameMax = 253;
// Shorter than kConvertNameMax: a CA list converted under a name of 21 to 50 characters is kept,
// but AT+SHSSL cannot name it.
constexpr std::size_t kShsslNameMax = 20;
constexpr int kCustomer = 3;  // "/customer/", where AT+CSSLCFG="convert" reads its files

struct FileArgs {
    int index = 0;
    std::string name;
};

// <index>,"<file name>" as the first two of exactly count arguments.
std::optional<FileArgs> file_args(const Command& c, std::size_t count)
{
    auto index = int_arg(c, 0, 0, 3);
    auto name = quoted_arg(c, 1, kFileNameMax);
    if (c.form != Form::set || c.args.size() != count || !index || !name || name->empty())
        return std::nullopt;
    return FileArgs{*index, *name};
}

// Local time in seconds, not UTC. Fractions are cut off: a clock set 90.7 seconds ago has moved on
// by 90.
std::int64_t clock_local(const ModuleState& st)
{
    return st.clock.local + std::chrono::duration_cast<std::chrono::seconds>(st.now - st.clock_from).count();
}

// "host" of "https://host:443/path".
std::string url_host(const std::string& url)
{
    // A URL without a scheme gives an empty host, which tls_handshake_passes treats as a failed
    // handshake.
    const std::size_t start = url.find("://");
    if (start == std::string::npos) return {};
    const std::string rest = url.substr(start + 3);
    return rest.substr(0, rest.find_first_of(":/?#"));
}

}  // namespace

// --- the file system ---------------------------------------------------------------------
// Its commands work between AT+CFSINIT and AT+CFSTERM, and answer a plain ERROR otherwise.

Reply at_cfsinit(ModuleState& st, const Scenario&, const Command& c)
{
    if (c.form != Form::exec) return plain_error();
    // Already open: ERROR, as drivers find it ("CFSINIT errors while an earlier buffer is
    // still allocated"; they send AT+CFSTERM first).
    if (st.files_open) return plain_error("AT+CFSINIT");
    st.files_open = true;
    return ok("AT+CFSINIT");
}

// Closing is answered OK even when nothing is open, so a driver can send it before AT+CFSINIT
// without knowing the state.
Reply at_cfsterm(ModuleState& st, const Scenario&, const Command& c)
{
    if (c.form != Form::exec) return plain_error();
    st.files_open = false;
    return ok("AT+CFSTERM");
}

Reply at_cfswfile(ModuleState& st, const Scenario& sc, const Command& c)
{
    auto file = file_args(c, 5);
    auto mode = int_arg(c, 2, 0, 1);
    auto size = int_arg(c, 3, 1, kWriteMax);
    auto within = int_arg(c, 4, kInputTimeMin, kInputTimeMax);
    if (!file || !mode || !size || !within || !st.files_open || !sc.flash) return plain_error("AT+CFSWFILE");
    const std::size_t grown =
        sc.flash->size_after(file->index, file->name, *mode, static_cast<std::size_t>(*size));
    const auto old = sc.flash->file(file->index, file->name);
    if (grown - (old ? old->size() : 0) > sc.flash->free_space()) return plain_error("AT+CFSWFILE");
    // Nothing is written to flash yet. The reply holds only the prompt and no final result; that
    // comes from finish once the announced bytes have arrived.
    Reply r;
    r.delay_key = "AT+CFSWFILE";
    r.info = {"DOWNLOAD"};
    auto download = std::make_shared<Download>();
    download->size = static_cast<std::size_t>(*size);
    download->within = Millis(*within);
    // The file's name, index and mode are copied into the callback, because the command is gone by
    // the time the bytes come. The write itself can still fail, and the host then gets ERROR after
    // its data.
    download->finish = [flash = sc.flash, f = *file, m = *mode](ModuleState&, const std::string& bytes) {
        return flash->write(f.index, f.name, m, bytes) ? ok("AT+CFSWFILE data")
                                                       : plain_error("AT+CFSWFILE data");
    };
    r.download = std::move(download);
    return r;
}

Reply at_cfsgfis(ModuleState& st, const Scenario& sc, const Command& c)
{
    auto file = file_args(c, 2);
    if (!file || !st.files_open || !sc.flash) return plain_error("AT+CFSGFIS");
    auto bytes = sc.flash->file(file->index, file->name);
    // A missing file is an error, while an existing empty one reports size 0.
    if (!bytes) return plain_error("AT+CFSGFIS");
    return ok("AT+CFSGFIS", {"+CFSGFIS: " + std::to_string(bytes->size())});
}

Reply at_cfsdfile(ModuleState& st, const Scenario& sc, const Command& c)
{
    // remove stands last in the condition, so it runs only when every other check has passed, and
    // its own failure gives the same ERROR.
    auto file = file_args(c, 2);
    if (!file || !st.files_open || !sc.flash || !sc.flash->remove(file->index, file->name))
        return plain_error("AT+CFSDFILE");
    return ok("AT+CFSDFILE");
}

Reply at_cfsgfrs(ModuleState& st, const Scenario& sc, const Command& c)
{
    if (c.form != Form::read || !st.files_open || !sc.flash) return plain_error("AT+CFSGFRS");
    return ok("AT+CFSGFRS", {"+CFSGFRS: " + std::to_string(sc.flash->free_space())});
}

// --- TLS ---------------------------------------------------------------------------------

Reply at_csslcfg(ModuleState& st, const Scenario& sc, const Command& c)
{
    if (c.form != Form::set || c.args.empty() || !c.args[0].quoted) return plain_error("AT+CSSLCFG");
    const std::string& keyword = c.args[0].text;
    auto is = [&](std::string_view k) { return iequals(keyword, k); };
    // Parsed here but not required until after "convert", whose argument in this place is a file
    // type from 1 to 3 and not a context.
    auto context = int_arg(c, 1, 0, 5);
    if (is("convert")) {
        auto type = int_arg(c, 1, 1, 3);
        auto name = quoted_arg(c, 2, kConvertNameMax);
        const std::size_t count = c.args.size();
        // Type 1 names a certificate and a key, with one more argument allowed, so it takes 4 or 5
        // arguments; the other types take exactly 3.
        if (!type || !name || name->empty() || (*type == 1 ? (count < 4 || count > 5) : count != 3))
            return plain_error("AT+CSSLCFG");
        const auto file = sc.flash ? sc.flash->file(kCustomer, *name) : std::nullopt;
        if (!file) return failure(st, 3, "AT+CSSLCFG convert");
        if (*type == 3) return ok("AT+CSSLCFG convert");  // a PSK table: not played further
        // Types 1 and 2 both need at least one readable certificate in the file. Type 2 falls
        // through to the end, where the list is stored under the file's name.
        std::vector<Certificate> list = read_certificates(*file);
        if (list.empty()) return failure(st, 3, "AT+CSSLCFG convert");
        if (*type == 1) {  // a client certificate and its key: taken, not used here
            auto key = quoted_arg(c, 3, kConvertNameMax);
            // The flash pointer needs no test here, since the certificate file was already found
            // in it.
            if (!key || !sc.flash->file(kCustomer, *key)) return failure(st, 3, "AT+CSSLCFG convert");
            return ok("AT+CSSLCFG convert");
        }
        // The CA list is kept in the module's own form, apart from its file.
        sc.flash->keep_ca_list(*name, std::move(list));
        return ok("AT+CSSLCFG convert");
    }
    if (!context) return plain_error("AT+CSSLCFG");
    TlsContext& tls = st.tls[static_cast<std::size_t>(*context)];
    if (is("sni")) {
        auto name = quoted_arg(c, 2, kServerNameMax);
        if (!name || c.args.size() != 3) return plain_error("AT+CSSLCFG");
        // Firmware takes the keyword in lower case only ("sni"); another spelling is answered
        // OK and sets nothing, so the handshake goes without a server name.
        if (keyword == "sni") tls.sni = *name;
        return ok("AT+CSSLCFG");
    }
    struct Setting {
        std::string_view keyword;
        int lo, hi;
    };
    // Only the first two are stored; the others are checked for range and answered OK. Unlike
    // "sni", these keywords take effect in any spelling, because the assignments compare the
    // table's own text.
    static constexpr Setting kSettings[] = {
        {"sslversion", 0, 5}, {"ignorertctime", 0, 1}, {"protocol", 1, 2}, {"maxfraglendisable", 0, 1}};
    for (const Setting& s : kSettings) {
        if (!is(s.keyword)) continue;
        auto value = int_arg(c, 2, s.lo, s.hi);
        if (!value || c.args.size() != 3) return plain_error("AT+CSSLCFG");
        if (s.keyword == "sslversion") tls.sslversion = *value;
        if (s.keyword == "ignorertctime") tls.ignore_rtc_time = *value == 1;
        return ok("AT+CSSLCFG");
    }
    if (is("ciphersuite")) {
        // Accepts 0x followed by one to four hex digits without quotes: 0xC02F passes, 0x alone
        // and 0x1C02F do not. The value is checked but not stored.
        const bool hex = c.args.size() == 4 && !c.args[3].quoted && istarts_with(c.args[3].text, "0x") &&
                         c.args[3].text.size() <= 6 && c.args[3].text.size() > 2 &&
                         std::all_of(c.args[3].text.begin() + 2, c.args[3].text.end(),
                                     [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); });
        if (!int_arg(c, 2, 0, 7) || !hex) return plain_error("AT+CSSLCFG");
        return ok("AT+CSSLCFG");
    }
    return plain_error("AT+CSSLCFG");
}

Reply at_shssl(ModuleState& st, const Scenario&, const Command& c)
{
    if (c.form == Form::read)
        return ok("AT+SHSSL", {"+SHSSL: " + std::to_string(st.sh_ssl_context) + ",\"" + st.sh_ssl_ca +
                               "\",\"" + st.sh_ssl_cert + "\""});
    auto context = int_arg(c, 0, 0, 5);
    auto ca = quoted_arg(c, 1, kShsslNameMax);
    // The client certificate may be left out and is then stored as an empty name.
    auto cert = c.args.size() == 3 ? quoted_arg(c, 2, kShsslNameMax) : std::optional<std::string>("");
    if (c.form != Form::set || c.args.size() < 2 || c.args.size() > 3 || !context || !ca || !cert)
        return plain_error("AT+SHSSL");
    // Stored only after all arguments have passed, so a refused command keeps the earlier setting.
    // Whether the CA list exists is not checked here; a wrong name shows up as a failed handshake.
    st.sh_ssl_set = true;
    st.sh_ssl_context = *context;
    st.sh_ssl_ca = *ca;
    st.sh_ssl_cert = *cert;
    return ok("AT+SHSSL");
}

bool tls_handshake_passes(const ModuleState& st, const Scenario& sc)
{
    if (!st.sh_ssl_set) return false;
    // No CA named: firmware checks nothing, and the handshake goes through.
    if (st.sh_ssl_ca.empty()) return true;
    // at_shssl admits contexts 0 to 5 only, which keeps the index within the six entries.
    const TlsContext& tls = st.tls[static_cast<std::size_t>(st.sh_ssl_context)];
    const std::string host = url_host(st.url);
    if (host.empty() || !iequals(tls.sni, host))
        return false;  // the server does not know whom it is asked for
    // Looks for the converted list, not the file: a CA that was written but not converted fails
    // here.
    const auto list = sc.flash ? sc.flash->ca_list(st.sh_ssl_ca) : std::nullopt;
    if (!list) return false;
    // The server's CA must be in the list byte for byte.
    const auto ca = std::find_if(list->begin(), list->end(),
                                 [&](const Certificate& cert) { return cert.der == sc.server_ca; });
    if (ca == list->end()) return false;
    if (tls.ignore_rtc_time) return true;
    // The zone counts quarter hours: a zone of 8 is 8 * 15 * 60 = 7200 seconds, taken off the
    // local time to get UTC. Both ends of the validity period count as valid. Until AT+CCLK sets
    // the clock, the date checked is the power-up time plus the time since.
    const std::int64_t utc = clock_local(st) - std::int64_t{st.clock.zone} * 15 * 60;
    return utc >= ca->not_before && utc <= ca->not_after;
}

// --- the clock ---------------------------------------------------------------------------

Reply at_cclk(ModuleState& st, const Scenario& sc, const Command& c)
{
    if (c.form == Form::read)
        return ok("AT+CCLK", {"+CCLK: \"" + format_clock(clock_local(st), st.clock.zone) + "\""});
    if (c.form != Form::set || c.args.size() != 1 || !c.args[0].quoted) return plain_error("AT+CCLK");
    auto setting = parse_clock(c.args[0].text);
    if (!setting) return plain_error("AT+CCLK");
    // Both fields change together: clock_local adds the time since clock_from, so a new time with
    // the old start would run ahead by all the time passed before.
    st.clock = *setting;
    st.clock_from = st.now;
    if (sc.flash) sc.flash->set_time_zone(setting->zone);  // the one part the manual saves
    return ok("AT+CCLK");
}

}  // namespace talvero::sim::detail

// The HTTPS sequence end to end through the real window, against the simulated module's TLS:
// the CA certificate chosen in the window's file dialog goes to the module's files, is
// converted and named, the server's name and the clock are set, and only then is the
// connection asked for. The module connects only to a server whose CA it holds, with its clock
// inside the CA's validity and the right server name.

#include "app/talvero_app.h"
#include "procedures/https_setup.h"
#include "tests/window_support/http_fixture.h"
#include "tests/window_support/modal.h"
#include "tests/window_support/module_window_fixture.h"
#include "text/answer_clock.h"
#include "tools/modem/modem_sim.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>

using namespace talvero;
using namespace std::chrono_literals;
using test::AppNetwork;
using test::ARROW;
using test::contains_line;
using test::count_lines;
using test::http_table;
using test::index_of;

namespace {

const std::string URL = "https://example.com";
const std::string HOST = "example.com";
const std::string APN = "internet";
const std::string TEST_CA = TALVERO_TEST_CA;  // the simulated server's CA
const std::string OTHER_CA = TALVERO_TEST_DATA "/tls/other-ca.pem";
const std::string DONE = "[INFO] HTTP sequence complete.";
const std::string SHCONN_FAILED = "[ERROR] HTTP connection failed (SHCONN ERROR).";
// The clock setting as the wire table shows it: the time itself is checked apart.
const std::string CLOCK_SET = "AT+CCLK=<this computer's time>";

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// What the HTTPS steps send for a CA file.
struct HttpsSteps {
    bool file_there = false;    // a file of its name is on the module (its size differs unless skipped)
    bool write = true;          // the file is written (false: its size matched)
    bool set_clock = true;      // the clock read a year before 2024
    std::size_t piece = 10240;  // bytes a write at 115200 bit/s
    bool files_open = false;    // the file system was left open: its AT+CFSINIT is refused
};

std::vector<std::string> https_steps(const std::string& bytes, const HttpsSteps& how = {})
{
    const std::string name = quoted(procedures::ca_file_name(bytes));
    std::vector<std::string> t = {"AT+CFSINIT"};
    if (how.files_open) t.insert(t.end(), {"AT+CFSTERM", "AT+CFSINIT"});
    t.push_back("AT+CFSGFIS=3," + name);
    if (how.file_there && how.write) t.push_back("AT+CFSDFILE=3," + name);
    for (std::size_t at = 0; how.write && at < bytes.size(); at += how.piece) {
        t.push_back("AT+CFSWFILE=3," + name + "," + (at == 0 ? "0" : "1") + "," +
                    std::to_string(std::min(how.piece, bytes.size() - at)) + ",10000");
    }
    for (const std::string& cmd : {std::string("AT+CFSTERM"), std::string("AT+CSSLCFG=\"sslversion\",1,3"),
                                   "AT+CSSLCFG=\"convert\",2," + name, "AT+CSSLCFG=\"sni\",1," + quoted(HOST),
                                   std::string("AT+CCLK?")}) {
        t.push_back(cmd);
    }
    if (how.set_clock) t.push_back(CLOCK_SET);
    t.push_back("AT+SHSSL=1," + name);
    return t;
}

// The whole sequence to an https:// URL, the app network up, the default body (shorter than
// the first read, so a read sized to the result follows the refused one).
std::vector<std::string> https_table(const std::string& bytes, const HttpsSteps& how = {})
{
    auto t = http_table(URL, APN, AppNetwork::up);
    const auto steps = https_steps(bytes, how);
    t.insert(std::find(t.begin(), t.end(), "AT+SHCONN"), steps.begin(), steps.end());
    t.insert(t.end() - 1, "AT+SHREAD=0," + std::to_string(sim::default_body().size()));
    return t;
}

// Seconds from 1970 of a time read as UTC.
long long utc_seconds(const text::DateTime& t)
{
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
#if defined(_WIN32)
    return static_cast<long long>(_mkgmtime(&tm));
#else
    return static_cast<long long>(timegm(&tm));
#endif
}

// Where the dialog should open: the system's certificates, or the nearest folder above.
std::string certificates_folder()
{
    std::string folder = "/etc/ssl/certs";
    while (!QFileInfo(console::to_qt(folder)).isDir() && folder != "/")
        folder = console::from_qt(QFileInfo(console::to_qt(folder)).path());
    return folder;
}

class Https : public test::ModuleWindowTest {
protected:
    // The module 20 times faster than its own timings (its TLS handshake 0.25 s), the program
    // 10 times (the connection's wait 3 s).
    static sim::Scenario module()
    {
        sim::Scenario s;
        s.time_scale = 0.05;
        s.app_network_up = true;
        return s;
    }

    // Runs the sequence with the CA file at ca_path until one of the lines in ends has come.
    void run(const std::optional<std::string>& ca_path, const std::vector<std::string>& ends,
             test::FileDialogSeen* seen = nullptr)
    {
        const auto count = [&] {
            const auto l = lines();
            std::size_t n = 0;
            for (const auto& e : ends) n += count_lines(l, e);
            return n;
        };
        const std::size_t before = count();
        test::answer_https_prompts(URL, APN, ca_path, seen);
        click(c().http_btn);
        ASSERT_TRUE(test::wait_until([&] { return count() > before; }, 60s));
        ASSERT_TRUE(test::wait_until([&] { return !app->procedure(); }, 10s));
    }

    // The wire, its clock setting checked against this computer's clock (within two minutes,
    // the same zone) and shown as CLOCK_SET.
    std::vector<std::string> wire_clock_checked()
    {
        auto w = wire();
        for (auto& line : w) {
            if (line.rfind("AT+CCLK=", 0) != 0) continue;
            const auto set = text::read_cclk("+CCLK: " + line.substr(8));
            EXPECT_TRUE(set) << line;
            if (!set) continue;
            EXPECT_EQ(set->zone, procedures::computer_time().zone) << line;
            EXPECT_LE(std::abs(utc_seconds(set->utc) - static_cast<long long>(std::time(nullptr))), 120)
                << line;
            line = CLOCK_SET;
        }
        return w;
    }

    // What the module's files hold under the CA file's name.
    std::optional<std::string> on_module(const std::string& bytes)
    {
        return sim->scenario().flash->file(3, procedures::ca_file_name(bytes));
    }

    void expect_never_unchecked()
    {
        EXPECT_EQ(count_lines(wire(), "AT+SHSSL=1,\"\""), 0u);
        EXPECT_EQ(count_lines(wire(), "AT+CSSLCFG=\"ignorertctime\",1,1"), 0u);
    }

    // No line of the log shows the file's own text.
    void expect_bytes_not_logged(const std::string& bytes)
    {
        const std::string first_line = bytes.substr(0, bytes.find('\n'));
        const std::string second_line = bytes.substr(first_line.size() + 1, 40);
        for (const auto& l : lines()) {
            EXPECT_EQ(l.find(second_line), std::string::npos) << l;
            EXPECT_NE(l, "[TX] " + first_line);
        }
    }
};

// The right CA: every command once and in order, the file's exact bytes on the module, one
// INFO line standing for them, the connection, the body.
TEST_F(Https, TheRightCaIsWrittenNamedAndTheBodyRead)
{
    TALVERO_SET_UP(start(module(), 0.1));
    const std::string ca = file_bytes(TEST_CA);
    ASSERT_FALSE(ca.empty());
    test::FileDialogSeen seen;
    TALVERO_SET_UP(run(TEST_CA, {DONE, SHCONN_FAILED}, &seen));
    EXPECT_EQ(seen.title, "CA certificate");
    EXPECT_TRUE(seen.qt_own);
    EXPECT_TRUE(seen.existing_file);
    EXPECT_EQ(seen.folder, certificates_folder());

    const auto w = wire_clock_checked();
    EXPECT_EQ(w, https_table(ca));
    for (const auto& cmd : https_steps(ca)) EXPECT_EQ(count_lines(w, cmd), 1u) << cmd;
    expect_never_unchecked();
    EXPECT_EQ(on_module(ca), ca);

    const std::string name = procedures::ca_file_name(ca);
    EXPECT_EQ(name.size(), 15u);
    ASSERT_TRUE(log_has("[RX] +SHREAD: " + std::to_string(sim::default_body().size())));
    const auto l = lines();
    EXPECT_TRUE(contains_line(l, DONE));
    const std::string sending = "[INFO] Sending the CA certificate to the module as " + name + ": " +
                                std::to_string(ca.size()) + " bytes.";
    EXPECT_EQ(count_lines(l, sending), 1u);
    const std::string write = "AT+CFSWFILE=3,\"" + name + "\",0," + std::to_string(ca.size()) + ",10000";
    const long prompt = index_of(l, "[INFO] '" + write + "' " + ARROW + " DOWNLOAD (attempt 1)");
    EXPECT_GE(prompt, 0);
    EXPECT_LT(index_of(l, sending), index_of(l, "[TX] " + write));
    EXPECT_TRUE(contains_line(l, "[INFO] 'AT+SHCONN' " + ARROW + " OK (attempt 1)"));
    EXPECT_FALSE(contains_line(l, "[INFO] " + std::string(procedures::kTlsRefusedAdvice)));
    expect_bytes_not_logged(ca);
}

// A step refused: one ERROR line naming it, and the sequence ends there. A CA that did not
// sign the server's certificate gets as far as the connection, refused after the handshake,
// and the advice follows the failure.
struct Refusal {
    const char* name;
    std::string file;  // the CA file's bytes
    std::string last_command_start;
    std::string error;  // "" for the connection's
};

void PrintTo(const Refusal& p, std::ostream* os)
{
    *os << p.name;
}

class HttpsRefused : public Https, public ::testing::WithParamInterface<Refusal> {};

TEST_P(HttpsRefused, EndsWithOneLineNamingTheStep)
{
    const Refusal& p = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = console::from_qt(dir.filePath(QStringLiteral("server-ca.pem")));
    std::ofstream(path, std::ios::binary) << p.file;
    TALVERO_SET_UP(start(module(), 0.1));
    const std::string name = procedures::ca_file_name(p.file);
    const std::string error = p.error.empty()
                                  ? SHCONN_FAILED
                                  : "[ERROR] HTTPS setup failed: " + p.error + quoted(name) + " was refused.";
    TALVERO_SET_UP(run(path, {error}));
    test::let_stragglers_arrive(300ms);
    const auto w = wire();
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.back().rfind(p.last_command_start, 0), 0u) << w.back();
    EXPECT_EQ(count_lines(w, "AT+SHREQ=\"" + URL + "\",1"), 0u);
    expect_never_unchecked();
    const auto l = lines();
    EXPECT_EQ(count_lines(l, error), 1u);
    EXPECT_FALSE(contains_line(l, DONE));
    const std::string advice = "[INFO] " + std::string(procedures::kTlsRefusedAdvice);
    if (p.error.empty()) {
        // Right after the failure, but for the module's lines.
        const long failed = index_of(l, error), advised = index_of(l, advice);
        ASSERT_GT(advised, failed);
        for (long i = failed + 1; i < advised; ++i)
            EXPECT_EQ(l[static_cast<std::size_t>(i)].rfind("[RX]", 0), 0u);
        EXPECT_EQ(on_module(p.file), p.file);  // written, converted, named: the server is not its
    } else {
        EXPECT_FALSE(contains_line(l, advice));
    }
    // The sequence's last line: only what the module sent may follow it.
    for (std::size_t i = static_cast<std::size_t>(index_of(l, p.error.empty() ? advice : error)) + 1;
         i < l.size(); ++i) {
        EXPECT_EQ(l[i].rfind("[RX]", 0), 0u) << l[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HttpsRefused,
                         ::testing::Values(Refusal{"another_authority", file_bytes(OTHER_CA), "AT+SHCONN",
                                                   ""},
                                           Refusal{"not_a_certificate", "no certificate in here\n",
                                                   "AT+CSSLCFG=\"convert\"", "AT+CSSLCFG=\"convert\",2,"}),
                         [](const auto& p) { return std::string(p.param.name); });

// What the module has already is not done again: a file of the same name and size is not
// written (a file of another size, one cut short, is deleted and written), and a clock set
// since power-up is left as it is. A file system left open is closed and opened again.
struct AlreadyThere {
    const char* name;
    enum { second_run, file_in_flash, file_cut_short, clock_set_by_hand, file_system_open } how;
    HttpsSteps steps;
};

void PrintTo(const AlreadyThere& p, std::ostream* os)
{
    *os << p.name;
}

class HttpsAlreadyThere : public Https, public ::testing::WithParamInterface<AlreadyThere> {};

TEST_P(HttpsAlreadyThere, IsNotDoneAgain)
{
    const AlreadyThere& p = GetParam();
    const std::string ca = file_bytes(TEST_CA);
    const std::string name = procedures::ca_file_name(ca);
    sim::Scenario s = module();
    if (p.how == AlreadyThere::file_in_flash) {
        ASSERT_TRUE(s.flash->write(3, name, 0, ca));
    }
    if (p.how == AlreadyThere::file_cut_short) {
        ASSERT_TRUE(s.flash->write(3, name, 0, ca.substr(0, 500)));
    }
    TALVERO_SET_UP(start(s, 0.1));
    if (p.how == AlreadyThere::clock_set_by_hand) {
        const std::string set = procedures::set_clock_command(procedures::computer_time());
        send_by_hand(set);
        ASSERT_TRUE(log_has("[INFO] '" + set + "' " + ARROW + " OK (attempt 1)"));
    }
    if (p.how == AlreadyThere::file_system_open) {
        send_by_hand("AT+CFSINIT");
        ASSERT_TRUE(log_has("[INFO] 'AT+CFSINIT' " + ARROW + " OK (attempt 1)"));
    }
    if (p.how == AlreadyThere::second_run) TALVERO_SET_UP(run(TEST_CA, {DONE, SHCONN_FAILED}));
    const std::size_t before = wire().size();
    TALVERO_SET_UP(run(TEST_CA, {DONE, SHCONN_FAILED}));

    const auto all = wire_clock_checked();
    const std::vector<std::string> this_run(all.begin() + static_cast<long>(before), all.end());
    EXPECT_EQ(this_run, https_table(ca, p.steps));
    expect_never_unchecked();
    EXPECT_EQ(on_module(ca), ca);
    const auto l = lines();
    EXPECT_EQ(count_lines(l, DONE), p.how == AlreadyThere::second_run ? 2u : 1u);
    const std::string kept = "[INFO] CA certificate " + name + " is on the module already (" +
                             std::to_string(ca.size()) + " bytes).";
    EXPECT_EQ(count_lines(l, kept), p.steps.write ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HttpsAlreadyThere,
    ::testing::Values(
        AlreadyThere{"second_run", AlreadyThere::second_run, HttpsSteps{true, false, false}},
        AlreadyThere{"file_in_flash", AlreadyThere::file_in_flash, HttpsSteps{true, false, true}},
        AlreadyThere{"file_cut_short", AlreadyThere::file_cut_short, HttpsSteps{true, true, true}},
        AlreadyThere{"clock_set_by_hand", AlreadyThere::clock_set_by_hand, HttpsSteps{false, true, false}},
        AlreadyThere{"file_system_open", AlreadyThere::file_system_open,
                     HttpsSteps{false, true, true, 10240, true}}),
    [](const auto& p) { return std::string(p.param.name); });

// A CA list longer than one write (10240 bytes): the first piece written from the start, the
// rest appended, each after its own prompt; the module holds the whole list and connects.
TEST_F(Https, ALongCaListGoesInPieces)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string bundle;
    for (int i = 0; i < 9; ++i) bundle += file_bytes(OTHER_CA);
    bundle += file_bytes(TEST_CA);
    ASSERT_GT(bundle.size(), 10240u);
    ASSERT_LT(bundle.size(), 2 * 10240u);
    const std::string path = console::from_qt(dir.filePath(QStringLiteral("bundle.pem")));
    std::ofstream(path, std::ios::binary) << bundle;
    TALVERO_SET_UP(start(module(), 0.1));
    TALVERO_SET_UP(run(path, {DONE, SHCONN_FAILED}));
    EXPECT_EQ(wire_clock_checked(), https_table(bundle));
    EXPECT_EQ(on_module(bundle), bundle);
    const std::string name = procedures::ca_file_name(bundle);
    EXPECT_EQ(count_lines(lines(), "[INFO] Sending the CA certificate to the module as " + name + ": " +
                                       std::to_string(bundle.size()) + " bytes in 2 writes."),
              1u);
    EXPECT_TRUE(contains_line(lines(), DONE));
    expect_never_unchecked();
}

// Without a usable CA file nothing is sent: the dialog cancelled (one INFO line), or a file
// that is empty or larger than the module's file system (one ERROR line naming it).
struct NoCa {
    const char* name;
    std::optional<qint64> size;  // nullopt: the dialog is cancelled
    std::string line;            // after "<path>" where the file is named
};

void PrintTo(const NoCa& p, std::ostream* os)
{
    *os << p.name;
}

class HttpsWithoutCa : public Https, public ::testing::WithParamInterface<NoCa> {};

TEST_P(HttpsWithoutCa, SendsNothing)
{
    const NoCa& p = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::optional<std::string> path;
    if (p.size) {
        path = console::from_qt(dir.filePath(QStringLiteral("ca.pem")));
        QFile file(console::to_qt(*path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(*p.size));  // sparse: nothing written
    }
    TALVERO_SET_UP(start(module(), 0.1));
    const std::string line = p.size ? "[ERROR] The CA certificate " + *path + p.line : p.line;
    TALVERO_SET_UP(run(path, {line}));
    test::let_stragglers_arrive(300ms);
    EXPECT_TRUE(wire().empty());
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"[INFO] Connected to " + sim->device_path() + " @ 115200", line}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HttpsWithoutCa,
    ::testing::Values(
        NoCa{"cancelled", std::nullopt,
             "[INFO] CA certificate not chosen: HTTPS needs the certificate of the authority that "
             "signed the server's. Nothing was sent."},
        NoCa{"empty", 0, " is empty: nothing was sent."},
        NoCa{"larger_than_the_module_holds", 6391809,
             " has 6391809 bytes, more than the module's file system holds (6391808): nothing was "
             "sent."}),
    [](const auto& p) { return std::string(p.param.name); });

// An https:// URL must name its host, which the handshake asks the server for: the prompt
// comes again with the reason, and nothing is sent.
TEST_F(Https, AUrlWithoutAHostIsAskedAgain)
{
    TALVERO_SET_UP(start(module(), 0.1));
    std::vector<test::PromptSeen> seen;
    test::answer_prompts_in_turn({"https:///index.html", std::nullopt}, &seen);
    click(c().http_btn);
    ASSERT_TRUE(test::wait_until([&] { return seen.size() == 2; }, 10s));
    EXPECT_EQ(seen[1].label, "An https:// URL must name its host: https://host or https://host:port.\n\n"
                             "Enter full URL (http://...):");
    EXPECT_EQ(seen[1].offered, "https:///index.html");
    test::let_stragglers_arrive(300ms);
    EXPECT_TRUE(wire().empty());
    EXPECT_EQ(lines().size(), 1u);
}

}  // namespace

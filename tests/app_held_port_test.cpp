// A port that another program has open too, with the real window offscreen and the
// simulated module on the line: as root, Connect connects and one WARN line names the
// other program; as an ordinary user, a program's exclusive hold refuses the open, and the
// box names the holder or, when its descriptors cannot be seen, points at ModemManager.

#include "console/open_advice.h"
#include "tests/support/process.h"
#include "tests/window_support/modal.h"
#include "tests/window_support/window_fixture.h"

#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

using namespace talvero;
using namespace std::chrono_literals;

namespace {

using test::joined;
using test::running_as_root;

// A program of its own, started with args; its first line of standard output (within 10 s)
// is kept. It gets only standard input, output and error: none of the test's descriptors.
// At the end its standard input is closed and, unless it ends on that (ends_with_input),
// it is sent SIGTERM; one still running 10 s later is killed.
class Process {
public:
    Process(std::vector<std::string> args, bool ends_with_input) : ends_with_input_(ends_with_input)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_child_ = in[1];
        from_child_ = out[0];
        if (pid_ > 0) first_line_ = read_line(10s);
    }
    ~Process()
    {
        if (to_child_ >= 0) ::close(to_child_);
        if (pid_ > 0) {
            if (!ends_with_input_) ::kill(pid_, SIGTERM);
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (::waitpid(pid_, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                    break;
                }
                ::usleep(10'000);
            }
        }
        if (from_child_ >= 0) ::close(from_child_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    int pid() const { return static_cast<int>(pid_); }
    const std::string& first_line() const { return first_line_; }

private:
    std::string read_line(std::chrono::milliseconds timeout)
    {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{from_child_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            if (::read(from_child_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line.push_back(c);
        }
        return line;
    }

    bool ends_with_input_;
    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    std::string first_line_;
};

class HeldPortTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        log_timeout = 5s;
        open_window(Timings{}.scaled(0.05));
    }
    // Presses Connect with port chosen; the text of the box it brought up, if any.
    std::string connect_to(const std::string& port)
    {
        choose_port(port);
        const test::MessageBoxes boxes(test::MessageBoxes::Catch::every_dialog);
        click(c().connect_btn);
        return boxes.texts();  // the click has returned: any box it opened has been closed
    }
    std::size_t warn_lines()
    {
        std::size_t n = 0;
        for (const std::string& l : lines()) n += l.rfind("[WARN] ", 0) == 0;
        return n;
    }
};

struct HeldCase {
    const char* name;
    bool other;      // another program has the port open
    bool exclusive;  // ... with the exclusive flag, as ModemManager has it
    bool hidden;     // ... and its own user cannot see its descriptors, as another user's
};

void PrintTo(const HeldCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeldPort : public HeldPortTest, public ::testing::WithParamInterface<HeldCase> {};

// The simulated module, a process of its own, plays the device on the line's far end (and
// keeps the line open, as it always does); port_holder is the other program.
TEST_P(HeldPort, ConnectSaysWhichOtherProgramHasThePort)
{
    const HeldCase& hc = GetParam();
    Process module({TALVERO_MODEM_SIM, "--no-link"}, false);
    ASSERT_EQ(module.first_line().rfind("device /dev/pts/", 0), 0u) << module.first_line();
    const std::string port = module.first_line().substr(7);
    std::vector<std::string> args{TALVERO_PORT_HOLDER, port};
    if (hc.exclusive) args.emplace_back("exclusive");
    if (hc.hidden) args.emplace_back("hidden");
    std::unique_ptr<Process> other;
    std::string holder;
    if (hc.other) {
        other = std::make_unique<Process>(args, true);
        ASSERT_EQ(other->first_line(), "holding");
        holder = "port_holder (pid " + std::to_string(other->pid()) + ")";
    }

    const std::string box = connect_to(port);
    const std::string connected = "[INFO] Connected to " + port + " @ 9600";
    if (!hc.other) {
        EXPECT_EQ(box, "");
        ASSERT_TRUE(log_has(connected));
        test::let_stragglers_arrive(300ms);
        EXPECT_EQ(warn_lines(), 0u) << joined(lines());
        click(c().disconnect_btn);
        return;
    }
    if (running_as_root() || !hc.exclusive) {
        // Root is exempt from the exclusive flag and sees every process's descriptors.
        EXPECT_EQ(box, "");
        ASSERT_TRUE(log_has(connected));
        const std::string warning = "[WARN] " + port + " is also open in " + holder +
                                    ": what it sends reaches the module too, and what it reads never "
                                    "reaches this log.";
        ASSERT_TRUE(log_has(warning)) << joined(lines());
        test::let_stragglers_arrive(100ms);
        EXPECT_EQ(warn_lines(), 1u);
        const auto l = lines();
        EXPECT_LT(test::index_of(l, connected), test::index_of(l, warning));
        click(c().disconnect_btn);
        return;
    }
    const std::string refused = "Could not open " + port + ": Device or resource busy\n\n";
    if (!hc.hidden) {
        EXPECT_EQ(box, refused + "The port is held by " + holder + ". Close it, then press Connect again.");
    } else {
        EXPECT_EQ(box.rfind(refused + "Another program holds the port", 0), 0u) << box;
        EXPECT_NE(box.find("On a machine running ModemManager, that is most likely ModemManager"),
                  std::string::npos)
            << box;
        EXPECT_NE(box.find("stop it with \"sudo systemctl stop ModemManager\""), std::string::npos) << box;
        EXPECT_EQ(box.find("port_holder"), std::string::npos) << box;
    }
    test::let_stragglers_arrive(150ms);
    EXPECT_TRUE(lines().empty()) << joined(lines());
    EXPECT_TRUE(c().connect_btn->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Table, HeldPort,
                         ::testing::Values(HeldCase{"module_alone", false, false, false},
                                           HeldCase{"shared", true, false, false},
                                           HeldCase{"held_exclusively", true, true, false},
                                           HeldCase{"held_exclusively_unseen", true, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The texts, for what the window cannot be shown here: several programs, ModemManager.
TEST(HeldPortText, TheWarningNamesEveryOtherProgramAndHowToStopModemManager)
{
    struct Case {
        std::vector<serial::Holder> others;
        std::string expected;
    };
    const Case cases[] = {
        {{}, ""},
        {{{900, "minicom"}},
         "/dev/ttyUSB2 is also open in minicom (pid 900): what it sends reaches the module too, and what it "
         "reads never reaches this log."},
        {{{812, "ModemManager"}, {900, "minicom"}},
         "/dev/ttyUSB2 is also open in ModemManager (pid 812), minicom (pid 900): what they send reaches the "
         "module too, and what they read never reaches this log. Stop ModemManager with \"sudo systemctl "
         "stop "
         "ModemManager\", then connect again."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(console::shared_port_warning("/dev/ttyUSB2", c.others), c.expected);
        EXPECT_EQ(c.expected.find('\n'), std::string::npos);  // one log line
    }
    EXPECT_EQ(
        console::busy_advice({}),
        "\n\nAnother program holds the port (it may belong to another user, whose programs cannot be "
        "named here). On a machine running ModemManager, that is most likely ModemManager, which opens a "
        "new modem's ports to probe them: stop it with \"sudo systemctl stop ModemManager\" (it starts "
        "again at the next boot). Then press Connect again.");
}

}  // namespace

// The simulated module, driven from the slave side of its real pseudo-terminal the way the
// program drives it. Every wait has a generous time-out that only a failure reaches.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/module.h"
#include "tests/support/set_up.h"
#include "tests/support/wire.h"
#include "tools/modem/certificate.h"
#include "tools/modem/modem_sim.h"

namespace {

using namespace std::chrono_literals;
using talvero::sim::Clock;
using talvero::sim::ModemSim;
using talvero::sim::Scenario;
using talvero::test::start_or_skip;
using talvero::test::Wire;

// The one step that expects its wait to run out, a search for a line that was never sent, passes a
// short limit of its own instead, because this one would add ten seconds to a passing run.
constexpr auto kPatience = 10s;

// Both sides of a comparison go through this, so a failure message shows control bytes and line
// ends instead of acting on them. A CR becomes the two characters \r, an 'O' stays as it is, and
// the byte 0xFF becomes \xFF.
std::string printable(std::string_view s)
{
    std::string out;
    // The unsigned type matters for bytes from 0x80 up. Where plain char is signed, 0xFF would be
    // -1, and the %02X below would print it as FFFFFFFF instead of two digits.
    for (unsigned char c : s) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c >= 0x20 && c < 0x7f)
            out += static_cast<char>(c);
        else {
            // The escape takes five bytes at most: backslash, x, two hex digits and the
            // terminating NUL.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// One row is one write followed by one read of a fixed length. A row that sends nothing collects
// what the module says later by itself, such as the +APP PDP line after the OK of AT+CNACT. A row
// that expects nothing reads zero bytes, so it proves silence only through the row after it, whose
// answer would otherwise start with the stray bytes.
struct Exchange {
    std::string sent;      // bytes the program writes ("" to only listen)
    std::string expected;  // exactly the bytes the module writes back
};

// Plays a dialogue; an answer with a byte too many shows up in the next row.
void play(Wire& wire, const std::vector<Exchange>& dialogue, int* reads = nullptr)
{
    // A mismatch does not stop the dialogue. After one surplus or missing byte the later rows are
    // compared out of step too, so the first failure reported is the one to look at.
    for (const auto& e : dialogue) {
        wire.send(e.sent);
        // The same counter goes to the read of every row, so a caller that wants a total sets it
        // to zero first and looks at it after the last row.
        const std::string got = wire.read(e.expected.size(), kPatience, reads);
        EXPECT_EQ(printable(got), printable(e.expected)) << "answer to " << printable(e.sent);
    }
}

// The 38 bytes hold lines that look like final results, a +SHREAD header and an empty line, so a
// reader that goes by lines instead of by count would stop early. Offset 10 is where the inner
// "OK\r\n" starts, which is why AT+SHREAD=10,4 in the GET dialogue returns exactly that text as
// data. Changing the text before it means changing that row.
const std::string kBody = "line one\r\nOK\r\n+SHREAD: 3\r\n\r\nERROR\r\nend";

// A file's bytes that trip a line reader: command lines, a final result, a NUL and bytes that
// are not UTF-8.
const std::string kFileBytes = std::string("AT+CFSGFIS=3,\"f.bin\"\r\nOK\r\n\r\nAT\r\n") + '\0' +
                               "\xFF\xC0\xAF\r\rDOWNLOAD\n+CME ERROR: 3\r\n";

// Opened as binary, since the DER file is not text. A file that cannot be opened is reported by
// name and gives an empty string, so the tests that use it fail later as well.
std::string test_data(const std::string& name)
{
    std::ifstream in(std::string(TALVERO_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// This has to stay above kBrokenPem, which copies it during its own initialisation. Objects at
// namespace scope in one source file are initialised in the order of their definitions, so a swap
// would copy a string that is not built yet.
const std::string kCaPem(talvero::sim::test_ca_pem());
const std::string kCaDer = test_data("tls/test-ca.der");
const std::string kOtherCaPem = test_data("tls/other-ca.pem");
// The module's CA with one base64 character spoiled.
const std::string kBrokenPem = [] {
    std::string pem = kCaPem;
    // In a PEM text that begins with its BEGIN line, that line and its newline take 28 characters,
    // so index 40 lies in the first line of base64. '!' is not in the base64 alphabet. The length
    // and the BEGIN and END lines stay as they were, so the file is written without complaint and
    // only the conversion refuses it.
    pem[40] = '!';
    return pem;
}();

// The name also becomes part of a test name, with everything but letters and digits turned into
// '_'. Two cases whose names differ only in punctuation or spaces would therefore clash, and
// GoogleTest wants such names to be unique.
struct Case {
    const char* name;
    // Runs after the test has filled in its own defaults and before the module is built, so a case
    // can override the time scale or the splitting as well as set its own fields.
    std::function<void(Scenario&)> setup;
    std::vector<Exchange> dialogue;
};

// The list is built afresh on each call, with the same order and content, so an index taken from
// one call is good for another. The tests rely on that, since they carry an index and not the
// case. In the rows, an answer to a command typed with echo on starts with the command and its CR;
// the LF is not echoed.
std::vector<Case> cases()
{
    // The wire carries counts as decimal text, so this is "38" and is pasted into both the
    // commands and the expected answers.
    const std::string len = std::to_string(kBody.size());
    return {
        {"framing",
         [](Scenario&) {},
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT\r\n", "\r\nOK\r\n"},
             {"AT+CPIN?\r\n", "\r\n+CPIN: READY\r\n\r\nOK\r\n"},
             {"AT+CSQ\r\n", "\r\n+CSQ: 15,99\r\n\r\nOK\r\n"},
             {"AT+CGDCONT=1,\"IP\",\"internet\"\r\n", "\r\nOK\r\n"},
             {"AT+CREG?\r\n", "\r\n+CREG: 0,1\r\n\r\nOK\r\n"},
             {"AT+CGATT=1\r\n", "\r\nOK\r\n"},
             // The module defines cid 2 ("ims") by itself.
             {"AT+CGACT?\r\n", "\r\n+CGACT: 1,0\r\n+CGACT: 2,0\r\n\r\nOK\r\n"},
             {"AT+CGACT=1,1\r\n", "\r\nOK\r\n"},
             {"AT+CGACT?\r\n", "\r\n+CGACT: 1,1\r\n+CGACT: 2,0\r\n\r\nOK\r\n"},
             {"AT+CGPADDR\r\n", "\r\n+CGPADDR: 1,\"10.52.204.103\"\r\n+CGPADDR: 2,\"0.0.0.0\"\r\n\r\nOK\r\n"},
             {"AT+CGPADDR=3\r\n", "\r\nERROR\r\n"},
             {"AT+SHINIT\r\n", "\r\nERROR\r\n"},
             {"AT+SHDISC\r\n", "\r\nERROR\r\n"},
             {"AT+CMEE=1\r\n", "\r\nOK\r\n"},
             {"AT+SHDISC\r\n", "\r\n+CME ERROR: 3\r\n"},
             {"AT+CMEE=2\r\n", "\r\nOK\r\n"},
             {"AT+SHCONN\r\n", "\r\n+CME ERROR: operation not allowed\r\n"},  // not configured yet
             {"ATI\r\n", "\r\nR1951.01\r\n\r\nOK\r\n"},
         }},
        {"echo until ATE0, back with ATE1",
         [](Scenario&) {},
         {
             {"AT\r\n", "AT\r\r\nOK\r\n"},
             {"A", "A"},  // typed one key at a time
             {"T", "T"},
             {"\r", "\r\r\nOK\r\n"},
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT\r\n", "\r\nOK\r\n"},
             {"ATE1\r\n", "\r\nOK\r\n"},
             {"AT+CSQ\r\n", "AT+CSQ\r\r\n+CSQ: 15,99\r\n\r\nOK\r\n"},
         }},
        {"no signal for three polls",
         [](Scenario& s) {
             // Only AT+CSQ uses up this count. The dialogue asks AT+CREG? and AT+CGATT? after the
             // first 99,99 and still gets two more of them; the fourth AT+CSQ reports the strength
             // set below, and from then on the module counts as registered and attached. The
             // commands here end in a bare CR, which is enough to end a line.
             s.no_signal_polls = 3;
             s.rssi = 17;
         },
         {
             {"ATE0\r", "ATE0\r\r\nOK\r\n"},
             {"AT+CSQ\r", "\r\n+CSQ: 99,99\r\n\r\nOK\r\n"},
             {"AT+CREG?\r", "\r\n+CREG: 0,2\r\n\r\nOK\r\n"},
             {"AT+CGATT?\r", "\r\n+CGATT: 0\r\n\r\nOK\r\n"},
             {"AT+CSQ\r", "\r\n+CSQ: 99,99\r\n\r\nOK\r\n"},
             {"AT+CSQ\r", "\r\n+CSQ: 99,99\r\n\r\nOK\r\n"},
             {"AT+CSQ\r", "\r\n+CSQ: 17,99\r\n\r\nOK\r\n"},
             {"AT+CREG?\r", "\r\n+CREG: 0,1\r\n\r\nOK\r\n"},
             {"AT+CGATT?\r", "\r\n+CGATT: 1\r\n\r\nOK\r\n"},
         }},
        {"context up on the third try",
         [](Scenario& s) { s.cgact_success_try = 3; },
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CGACT=1,1\r\n", "\r\nERROR\r\n"},
             {"AT+CGACT?\r\n", "\r\n+CGACT: 1,0\r\n+CGACT: 2,0\r\n\r\nOK\r\n"},
             {"AT+CGACT=1,1\r\n", "\r\nERROR\r\n"},
             {"AT+CGACT=1,1\r\n", "\r\nOK\r\n"},
             {"AT+CGACT?\r\n", "\r\n+CGACT: 1,1\r\n+CGACT: 2,0\r\n\r\nOK\r\n"},
         }},
        {"first two AT lost while not synced",
         [](Scenario& s) { s.unanswered_ats = 2; },
         {
             {"AT\r\n", ""},
             {"AT+CSQ\r\n", ""},
             {"AT\r\n", ""},
             {"AT\r\n", "AT\r\r\nOK\r\n"},
         }},
        {"the app network: SHCONN refused until AT+CNACT=0,1 has brought it up",
         [](Scenario& s) { s.cmee = 2; },
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CGACT=1,1\r\n", "\r\nOK\r\n"},  // context 1 alone is not the app network
             {"AT+SHCONF=\"URL\",\"http://example.com\"\r\n", "\r\nOK\r\n"},
             {"AT+SHCONF=\"BODYLEN\",2048\r\n", "\r\nOK\r\n"},
             {"AT+SHCONF=\"HEADERLEN\",350\r\n", "\r\nOK\r\n"},
             {"AT+SHCONN\r\n", "\r\n+CME ERROR: operation not allowed\r\n"},
             {"AT+CNACT?\r\n",
              "\r\n+CNACT: 0,0,\"0.0.0.0\"\r\n+CNACT: 1,0,\"0.0.0.0\"\r\n+CNACT: 2,0,\"0.0.0.0\"\r\n"
              "+CNACT: 3,0,\"0.0.0.0\"\r\n\r\nOK\r\n"},
             {"AT+CNACT=0,1\r\n", "\r\nOK\r\n"},
             {"", "\r\n+APP PDP: 0,ACTIVE\r\n"},
             {"AT+CNACT=0,1\r\n", "\r\nERROR\r\n"},  // already active
             {"AT+CNACT?\r\n",
              "\r\n+CNACT: 0,1,\"10.52.204.103\"\r\n+CNACT: 1,0,\"0.0.0.0\"\r\n+CNACT: 2,0,\"0.0.0.0\"\r\n"
              "+CNACT: 3,0,\"0.0.0.0\"\r\n\r\nOK\r\n"},
             {"AT+SHCONN\r\n", "\r\nOK\r\n"},
             {"AT+SHDISC\r\n", "\r\nOK\r\n"},
             {"AT+CNACT=0,0\r\n", "\r\nOK\r\n"},
             {"", "\r\n+APP PDP: 0,DEACTIVE\r\n"},
             {"AT+SHCONN\r\n", "\r\n+CME ERROR: operation not allowed\r\n"},
         }},
        {"the app network up from the start",
         [](Scenario& s) { s.app_network_up = true; },
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CNACT=0,1\r\n", "\r\nERROR\r\n"},
             {"AT+SHCONF=\"URL\",\"http://example.com\"\r\n", "\r\nOK\r\n"},
             {"AT+SHCONF=\"BODYLEN\",2048\r\n", "\r\nOK\r\n"},
             {"AT+SHCONF=\"HEADERLEN\",350\r\n", "\r\nOK\r\n"},
             {"AT+SHCONN\r\n", "\r\nOK\r\n"},
         }},
        {"strict firmware: BODYLEN at most 1024, a read too soon after the result refused",
         [](Scenario& s) {
             // This has to come first, because it replaces the whole scenario with one made from
             // the scenario passed in. The assignments below then set their values on top; placed
             // above it, they could be overwritten.
             s = talvero::sim::strict_firmware(s);
             // The last row sends the request and the read in one write, so the read is waiting
             // when the result goes out and falls inside this time. It is refused although its
             // length is exactly that of the body.
             s.read_settle = 300ms;
             s.cmee = 1;
             s.body = kBody;
             s.app_network_up = true;
             // Puts the +SHREQ line ahead of the waiting read. Without it the read would come
             // before there is a response and be refused for that reason, as in the plain GET
             // dialogue, and the settling time would not be tested.
             s.shreq_result_with_ok = true;
         },
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+SHCONF=\"URL\",\"http://example.com\"\r\n", "\r\nOK\r\n"},
             {"AT+SHCONF=\"BODYLEN\",2048\r\n", "\r\n+CME ERROR: 3\r\n"},
             {"AT+SHCONF=\"HEADERLEN\",350\r\n", "\r\nOK\r\n"},
             {"AT+SHCONN\r\n", "\r\n+CME ERROR: 3\r\n"},  // no body length yet
             {"AT+SHCONF=\"BODYLEN\",1024\r\n", "\r\nOK\r\n"},
             {"AT+SHCONN\r\n", "\r\nOK\r\n"},
             {"AT+SHREQ=\"/\",1\r\nAT+SHREAD=0," + std::to_string(kBody.size()) + "\r\n",
              "\r\nOK\r\n\r\n+SHREQ: \"GET\",200," + std::to_string(kBody.size()) +
                  "\r\n\r\n+CME ERROR: 3\r\n"},
         }},
        {"HTTP GET: OK, then +SHREQ, then the body by count",
         [](Scenario& s) { s.body = kBody; },
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CNACT=0,1\r\n", "\r\nOK\r\n"},
             {"", "\r\n+APP PDP: 0,ACTIVE\r\n"},
             {"AT+SHCONF=\"URL\",\"http://example.com/get?x=1\"\r\n", "\r\nOK\r\n"},
             {"AT+SHCONF=\"BODYLEN\",2048\r\n", "\r\nOK\r\n"},
             {"AT+SHCONF=\"HEADERLEN\",350\r\n", "\r\nOK\r\n"},
             {"AT+SHCONN\r\n", "\r\nOK\r\n"},
             {"AT+SHSTATE?\r\n", "\r\n+SHSTATE: 1\r\n\r\nOK\r\n"},
             // The read waits in the module's input until the request's OK; the response
             // is not there yet.
             {"AT+SHREQ=\"http://example.com/get?x=1\",1\r\nAT+SHREAD=0,2048\r\n", "\r\nOK\r\n\r\nERROR\r\n"},
             {"", "\r\n+SHREQ: \"GET\",200," + len + "\r\n"},
             // Longer than the body held: refused, as the manual says.
             {"AT+SHREAD=0,2048\r\n", "\r\nERROR\r\n"},
             {"AT+SHREAD=0," + len + "\r\n", "\r\nOK\r\n\r\n+SHREAD: " + len + "\r\n" + kBody + "\r\n"},
             {"AT+SHREAD=10,4\r\n", "\r\nOK\r\n\r\n+SHREAD: 4\r\nOK\r\n\r\n"},
             {"AT+SHREAD=10," + len + "\r\n", "\r\nERROR\r\n"},
             {"AT+SHREAD=" + len + ",1\r\n", "\r\nERROR\r\n"},
             {"AT+SHDISC\r\n", "\r\nOK\r\n"},
             {"AT+SHSTATE?\r\n", "\r\n+SHSTATE: 0\r\n\r\nOK\r\n"},
         }},
        {"HTTP GET: the result with the request's OK, so a read right after it succeeds",
         [](Scenario& s) {
             s.body = kBody;
             s.shreq_result_with_ok = true;
         },
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CNACT=0,1\r\n", "\r\nOK\r\n"},
             {"", "\r\n+APP PDP: 0,ACTIVE\r\n"},
             {"AT+SHCONF=\"URL\",\"http://example.com\"\r\n", "\r\nOK\r\n"},
             {"AT+SHCONF=\"BODYLEN\",2048\r\n", "\r\nOK\r\n"},
             {"AT+SHCONF=\"HEADERLEN\",350\r\n", "\r\nOK\r\n"},
             {"AT+SHCONN\r\n", "\r\nOK\r\n"},
             {"AT+SHREQ=\"http://example.com\",1\r\nAT+SHREAD=0," + len + "\r\n",
              "\r\nOK\r\n\r\n+SHREQ: \"GET\",200," + len + "\r\n\r\nOK\r\n\r\n+SHREAD: " + len + "\r\n" +
                  kBody + "\r\n"},
             {"AT+SHDISC\r\n", "\r\nOK\r\n"},
         }},
        {"HTTP GET: a read of more than 2048 bytes comes as several +SHREAD lines",
         [](Scenario& s) {
             // Larger than the largest BODYLEN the dialogue gets accepted, 4096, and not a
             // multiple of the 2048 bytes that one +SHREAD line carries. The read of 4100 bytes
             // comes as 2048, 2048 and 4; the next starts at 4100 and its 900 bytes end exactly at
             // 5000. The expected pieces are cut from further calls with the same size, so
             // sized_body has to give the same bytes each time.
             s.body = talvero::sim::sized_body(5000);
             s.shreq_result_with_ok = true;
         },
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CNACT=0,1\r\n", "\r\nOK\r\n"},
             {"", "\r\n+APP PDP: 0,ACTIVE\r\n"},
             {"AT+SHCONF=\"URL\",\"http://example.com\"\r\n", "\r\nOK\r\n"},
             {"AT+SHCONF=\"BODYLEN\",4096\r\n", "\r\nOK\r\n"},
             {"AT+SHCONF=\"BODYLEN\",4097\r\n", "\r\nERROR\r\n"},
             {"AT+SHCONF=\"HEADERLEN\",350\r\n", "\r\nOK\r\n"},
             {"AT+SHCONN\r\n", "\r\nOK\r\n"},
             {"AT+SHREQ=\"/\",1\r\n", "\r\nOK\r\n\r\n+SHREQ: \"GET\",200,5000\r\n"},
             {"AT+SHREAD=0,5001\r\n", "\r\nERROR\r\n"},
             {"AT+SHREAD=0,4100\r\n",
              "\r\nOK\r\n\r\n+SHREAD: 2048\r\n" + talvero::sim::sized_body(5000).substr(0, 2048) + "\r\n" +
                  "\r\n+SHREAD: 2048\r\n" + talvero::sim::sized_body(5000).substr(2048, 2048) + "\r\n" +
                  "\r\n+SHREAD: 4\r\n" + talvero::sim::sized_body(5000).substr(4096, 4) + "\r\n"},
             {"AT+SHREAD=4100,900\r\n",
              "\r\nOK\r\n\r\n+SHREAD: 900\r\n" + talvero::sim::sized_body(5000).substr(4100) + "\r\n"},
         }},
        {"HTTP refused: SHCONN and SHREQ fail",
         [](Scenario& s) {
             s.shconn_fails = true;
             // Gives the refused AT+SHCONN its numbered form. The AT+SHREQ at the end, sent
             // without a connection, is expected to answer a plain ERROR under the same setting,
             // so the setting does not reword every refusal.
             s.cmee = 1;
         },
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CNACT=0,1\r\n", "\r\nOK\r\n"},
             {"", "\r\n+APP PDP: 0,ACTIVE\r\n"},
             {"AT+SHCONF=\"URL\",\"http://example.com\"\r\n", "\r\nOK\r\n"},
             {"AT+SHCONF=\"BODYLEN\",2048\r\n", "\r\nOK\r\n"},
             {"AT+SHCONF=\"HEADERLEN\",350\r\n", "\r\nOK\r\n"},
             {"AT+SHCONN\r\n", "\r\n+CME ERROR: 3\r\n"},
             {"AT+SHSTATE?\r\n", "\r\n+SHSTATE: 0\r\n\r\nOK\r\n"},
             {"AT+SHREQ=\"/get\",1\r\n", "\r\nERROR\r\n"},
         }},
        {"files: DOWNLOAD, the bytes by count, OK; append, write over the start, delete",
         [](Scenario&) {},
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             // Outside AT+CFSINIT ... AT+CFSTERM the file commands are refused.
             {"AT+CFSGFIS=3,\"f.bin\"\r\n", "\r\nERROR\r\n"},
             {"AT+CFSWFILE=3,\"f.bin\",0,4,1000\r\n", "\r\nERROR\r\n"},
             {"AT+CFSINIT\r\n", "\r\nOK\r\n"},
             {"AT+CFSINIT\r\n", "\r\nERROR\r\n"},  // already open
             {"AT+CFSWFILE=3,\"f.bin\",0," + std::to_string(kFileBytes.size()) + ",10000\r\n",
              "\r\nDOWNLOAD\r\n"},
             // Command lines, a final result and ill-formed UTF-8 in it: neither echoed (echo
             // is off anyway) nor read as commands.
             {kFileBytes, "\r\nOK\r\n"},
             {"AT+CFSGFIS=3,\"f.bin\"\r\n",
              "\r\n+CFSGFIS: " + std::to_string(kFileBytes.size()) + "\r\n\r\nOK\r\n"},
             {"AT+CFSGFIS=0,\"f.bin\"\r\n", "\r\nERROR\r\n"},  // another directory
             {"AT+CFSWFILE=3,\"f.bin\",1,4,10000\r\n", "\r\nDOWNLOAD\r\n"},
             {"\r\n\r\n", "\r\nOK\r\n"},
             {"AT+CFSGFIS=3,\"f.bin\"\r\n",
              "\r\n+CFSGFIS: " + std::to_string(kFileBytes.size() + 4) + "\r\n\r\nOK\r\n"},
             // Mode 0 writes over the start; the rest stays.
             {"AT+CFSWFILE=3,\"f.bin\",0,2,10000\r\n", "\r\nDOWNLOAD\r\n"},
             {"ab", "\r\nOK\r\n"},
             {"AT+CFSGFIS=3,\"f.bin\"\r\n",
              "\r\n+CFSGFIS: " + std::to_string(kFileBytes.size() + 4) + "\r\n\r\nOK\r\n"},
             {"AT+CFSWFILE=3,\"big.bin\",0,10241,10000\r\n", "\r\nERROR\r\n"},  // over one write's limit
             {"AT+CFSWFILE=3,\"f.bin\",0,0,10000\r\n", "\r\nERROR\r\n"},
             {"AT+CFSWFILE=3,\"f.bin\",2,4,10000\r\n", "\r\nERROR\r\n"},
             {"AT+CFSWFILE=3,\"f.bin\",0,4,99\r\n", "\r\nERROR\r\n"},
             {"AT+CFSWFILE=3,\"f.bin\",0,4,10001\r\n", "\r\nERROR\r\n"},
             {"AT+CFSWFILE=4,\"f.bin\",0,4,1000\r\n", "\r\nERROR\r\n"},
             {"AT+CFSWFILE=3,f.bin,0,4,1000\r\n", "\r\nERROR\r\n"},
             {"AT+CFSWFILE=?\r\n", "\r\n+CFSWFILE: (0-3),230,(0-1),(1-10240),(100-10000)\r\n\r\nOK\r\n"},
             {"AT+CFSDFILE=3,\"f.bin\"\r\n", "\r\nOK\r\n"},
             {"AT+CFSDFILE=3,\"f.bin\"\r\n", "\r\nERROR\r\n"},
             {"AT+CFSGFIS=3,\"f.bin\"\r\n", "\r\nERROR\r\n"},
             {"AT+CFSTERM\r\n", "\r\nOK\r\n"},
             {"AT+CFSDFILE=3,\"f.bin\"\r\n", "\r\nERROR\r\n"},
         }},
        {"files: the largest write, and one whose bytes come too late",
         [](Scenario&) {},
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CFSINIT\r\n", "\r\nOK\r\n"},
             {"AT+CFSWFILE=3,\"max.bin\",0,10240,10000\r\n", "\r\nDOWNLOAD\r\n"},
             {talvero::sim::sized_body(10240), "\r\nOK\r\n"},
             {"AT+CFSGFIS=3,\"max.bin\"\r\n", "\r\n+CFSGFIS: 10240\r\n\r\nOK\r\n"},
             {"AT+CFSWFILE=3,\"late.bin\",0,10,100\r\n", "\r\nDOWNLOAD\r\n"},
             // 3 of the 10 bytes within the 100 ms: refused, and what follows is a command
             // line again.
             {"abc", "\r\nERROR\r\n"},
             {"defghij\r\n", "\r\nERROR\r\n"},
             {"AT\r\n", "\r\nOK\r\n"},
             {"AT+CFSGFIS=3,\"late.bin\"\r\n", "\r\nERROR\r\n"},
         }},
        {"files: bytes sent before the DOWNLOAD prompt are command-line input",
         [](Scenario&) {},
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CFSINIT\r\n", "\r\nOK\r\n"},
             {"AT+CFSWFILE=3,\"g.bin\",0,3,1000\r\nAT\r\n", "\r\nDOWNLOAD\r\n"},
             {"xyz", "\r\nOK\r\n\r\nOK\r\n"},  // the file's OK, then the waiting AT's
             {"AT+CFSGFIS=3,\"g.bin\"\r\n", "\r\n+CFSGFIS: 3\r\n\r\nOK\r\n"},
         }},
        {"TLS: convert takes a certificate file, and refuses another file or none",
         [](Scenario&) {},
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CFSINIT\r\n", "\r\nOK\r\n"},
             {"AT+CFSWFILE=3,\"note.txt\",0,11,1000\r\n", "\r\nDOWNLOAD\r\n"},
             {"hello world", "\r\nOK\r\n"},
             {"AT+CFSWFILE=3,\"bad.pem\",0," + std::to_string(kBrokenPem.size()) + ",1000\r\n",
              "\r\nDOWNLOAD\r\n"},
             {kBrokenPem, "\r\nOK\r\n"},
             {"AT+CFSWFILE=3,\"ca.pem\",0," + std::to_string(kCaPem.size()) + ",1000\r\n",
              "\r\nDOWNLOAD\r\n"},
             {kCaPem, "\r\nOK\r\n"},
             {"AT+CFSWFILE=3,\"ca.der\",0," + std::to_string(kCaDer.size()) + ",1000\r\n",
              "\r\nDOWNLOAD\r\n"},
             {kCaDer, "\r\nOK\r\n"},
             {"AT+CFSTERM\r\n", "\r\nOK\r\n"},
             {"AT+CSSLCFG=\"convert\",2,\"note.txt\"\r\n", "\r\nERROR\r\n"},
             {"AT+CSSLCFG=\"convert\",2,\"bad.pem\"\r\n", "\r\nERROR\r\n"},
             {"AT+CSSLCFG=\"convert\",2,\"absent.pem\"\r\n", "\r\nERROR\r\n"},
             {"AT+CMEE=1\r\n", "\r\nOK\r\n"},
             {"AT+CSSLCFG=\"convert\",2,\"note.txt\"\r\n", "\r\n+CME ERROR: 3\r\n"},
             {"AT+CSSLCFG=\"convert\",2,\"ca.pem\"\r\n", "\r\nOK\r\n"},
             {"AT+CSSLCFG=\"CONVERT\",2,\"ca.der\"\r\n", "\r\nOK\r\n"},
             {"AT+CSSLCFG=\"convert\",2\r\n", "\r\nERROR\r\n"},
             {"AT+CSSLCFG=\"sslversion\",1,3\r\n", "\r\nOK\r\n"},
             {"AT+CSSLCFG=\"sslversion\",6,3\r\n", "\r\nERROR\r\n"},
             {"AT+CSSLCFG=\"ignorertctime\",1,1\r\n", "\r\nOK\r\n"},
             {"AT+CSSLCFG=\"sni\",1,\"example.com\"\r\n", "\r\nOK\r\n"},
             {"AT+CSSLCFG=\"SNI\",1,\"example.com\"\r\n", "\r\nOK\r\n"},  // answered, sets nothing
             {"AT+CSSLCFG=\"nonsense\",1,1\r\n", "\r\nERROR\r\n"},
             {"AT+SHSSL=1,\"ca.pem\"\r\n", "\r\nOK\r\n"},
             {"AT+SHSSL?\r\n", "\r\n+SHSSL: 1,\"ca.pem\",\"\"\r\n\r\nOK\r\n"},
             {"AT+SHSSL=1,\"a-name-over-20-bytes.pem\"\r\n", "\r\nERROR\r\n"},
             {"AT+SHSSL=1,\"\"\r\n", "\r\nOK\r\n"},
         }},
        {"the clock: a malformed setting is refused",
         [](Scenario&) {},
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CCLK=\"26/13/17,10:00:00+08\"\r\n", "\r\nERROR\r\n"},
             {"AT+CCLK=\"26/12/17,10:00:00\"\r\n", "\r\nERROR\r\n"},  // no zone
             {"AT+CCLK=\"26/12/17,10:00:00+97\"\r\n", "\r\nERROR\r\n"},
             {"AT+CCLK=\"26/12/17,24:00:00+00\"\r\n", "\r\nERROR\r\n"},
             {"AT+CCLK=\"26/02/29,10:00:00+00\"\r\n", "\r\nERROR\r\n"},  // no leap day in 2026
             {"AT+CCLK=\"26/12/17,10:0:00+08\"\r\n", "\r\nERROR\r\n"},
             {"AT+CCLK=26/12/17,10:00:00+08\r\n", "\r\nERROR\r\n"},
             {"AT+CCLK=\"24/02/29,23:59:59-96\"\r\n", "\r\nOK\r\n"},
             {"AT+CCLK=?\r\n", "\r\nOK\r\n"},
         }},
        {"registration: home at once by default, the three queries alike",
         [](Scenario&) {},
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 0,1\r\n\r\nOK\r\n"},
             {"AT+CGREG?\r\n", "\r\n+CGREG: 0,1\r\n\r\nOK\r\n"},
             {"AT+CREG?\r\n", "\r\n+CREG: 0,1\r\n\r\nOK\r\n"},
             {"AT+CEREG=2\r\n", "\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 2,1,\"1A2B\",\"01A2B3C4\",7\r\n\r\nOK\r\n"},
             {"AT+CEREG=3\r\n", "\r\nERROR\r\n"},
             {"AT+CGATT?\r\n", "\r\n+CGATT: 1\r\n\r\nOK\r\n"},
         }},
        {"registration 2x3,5: searching for three polls of both, then roaming",
         [](Scenario& s) {
             // Each entry is a state and the number of polls it lasts; 0 marks a state that stays.
             // Every query has a count of its own: AT+CEREG? and AT+CGREG? both answer 2 three
             // times here, and the fourth AT+CGREG? is the one that moves on to 5. The state
             // itself is shared, so AT+CEREG? and AT+CREG? report 5 straight after.
             s.registration = {{2, 3}, {5, 0}};
         },
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CGATT?\r\n", "\r\n+CGATT: 0\r\n\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 0,2\r\n\r\nOK\r\n"},
             {"AT+CGREG?\r\n", "\r\n+CGREG: 0,2\r\n\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 0,2\r\n\r\nOK\r\n"},
             {"AT+CGREG?\r\n", "\r\n+CGREG: 0,2\r\n\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 0,2\r\n\r\nOK\r\n"},
             {"AT+CGREG?\r\n", "\r\n+CGREG: 0,2\r\n\r\nOK\r\n"},
             {"AT+CGREG?\r\n", "\r\n+CGREG: 0,5\r\n\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 0,5\r\n\r\nOK\r\n"},
             {"AT+CREG?\r\n", "\r\n+CREG: 0,5\r\n\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 0,5\r\n\r\nOK\r\n"},
             {"AT+CGATT?\r\n", "\r\n+CGATT: 1\r\n\r\nOK\r\n"},
         }},
        {"registration: n=1 and n=2 lines when the state changes",
         [](Scenario& s) {
             // AT+CGREG? is asked once and AT+CEREG? twice while searching, so the third AT+CEREG?
             // exceeds its own count of 2 and makes the change. The change is announced before
             // that query is answered, first for CGREG, which has n=2 and so carries the location,
             // then for CEREG, which has n=1 and gives the bare state.
             s.registration = {{2, 2}, {5, 0}};
         },
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CEREG=1\r\n", "\r\nOK\r\n"},
             {"AT+CGREG=2\r\n", "\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 1,2\r\n\r\nOK\r\n"},
             {"AT+CGREG?\r\n", "\r\n+CGREG: 2,2\r\n\r\nOK\r\n"},  // no location while searching
             {"AT+CEREG?\r\n", "\r\n+CEREG: 1,2\r\n\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CGREG: 5,\"1A2B\",\"01A2B3C4\",7,\"01\"\r\n\r\n+CEREG: 5\r\n\r\n+CEREG: "
                               "1,5\r\n\r\nOK\r\n"},
             {"AT+CGREG?\r\n", "\r\n+CGREG: 2,5,\"1A2B\",\"01A2B3C4\",7,\"01\"\r\n\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 1,5\r\n\r\nOK\r\n"},  // no change, no line
         }},
        {"registration: an attach completes the search",
         [](Scenario& s) {
             // The search would last three polls. After one of them the attach ends it, so the
             // next AT+CEREG? already gives 1 instead of a second 2.
             s.registration = {{2, 3}, {1, 0}};
         },
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 0,2\r\n\r\nOK\r\n"},
             {"AT+CGATT=1\r\n", "\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 0,1\r\n\r\nOK\r\n"},
             {"AT+CGATT?\r\n", "\r\n+CGATT: 1\r\n\r\nOK\r\n"},
         }},
        {"registration 3: denied for ever, the attach fails",
         [](Scenario& s) {
             // A single entry with count 0 never moves on, and an attach does not complete it the
             // way it completes a search. AT+CNACT=0,1 is still answered with OK here; that the
             // network did not come up shows only in the DEACTIVE line that follows, so a program
             // must wait for that line.
             s.registration = {{3, 0}};
             // Makes the failed attach show its own code, 30, which differs from the 3 that other
             // refusals in these dialogues give.
             s.cmee = 1;
         },
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 0,3\r\n\r\nOK\r\n"},
             {"AT+CGATT=1\r\n", "\r\n+CME ERROR: 30\r\n"},
             {"AT+CGATT?\r\n", "\r\n+CGATT: 0\r\n\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 0,3\r\n\r\nOK\r\n"},
             {"AT+CGREG?\r\n", "\r\n+CGREG: 0,3\r\n\r\nOK\r\n"},
             {"AT+CNACT=0,1\r\n", "\r\nOK\r\n"},
             {"", "\r\n+APP PDP: 0,DEACTIVE\r\n"},
         }},
        {"registration 0: never registered, not searching",
         [](Scenario& s) {
             s.registration = {{0, 0}};
         },
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 0,0\r\n\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 0,0\r\n\r\nOK\r\n"},
             {"AT+CGATT=1\r\n", "\r\nERROR\r\n"},
         }},
        {"registration: searching while the signal is missing, then the network's state",
         [](Scenario& s) {
             // While the signal is missing the queries answer 2, even though the only registration
             // entry is 5. AT+CEREG? does not use up the count: it still answers 2 after the first
             // AT+CSQ, and 5 appears only once the second AT+CSQ has reported a strength.
             s.no_signal_polls = 1;
             s.registration = {{5, 0}};
         },
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 0,2\r\n\r\nOK\r\n"},
             {"AT+CSQ\r\n", "\r\n+CSQ: 99,99\r\n\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 0,2\r\n\r\nOK\r\n"},
             {"AT+CSQ\r\n", "\r\n+CSQ: 15,99\r\n\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 0,5\r\n\r\nOK\r\n"},
             {"AT+CGATT?\r\n", "\r\n+CGATT: 1\r\n\r\nOK\r\n"},
         }},
        {"registration lost: the packet service goes with it",
         [](Scenario& s) {
             // Registered for one poll, then searching for good. The second AT+CEREG? triggers the
             // loss, and its own answer comes last, after the line for the new state and the line
             // for the dropped network.
             s.registration = {{1, 1}, {2, 0}};
             // The DEACTIVE line needs an active app network to take down, and this dialogue sends
             // no AT+CNACT to bring one up.
             s.app_network_up = true;
         },
         {
             {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
             {"AT+CEREG=1\r\n", "\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 1,1\r\n\r\nOK\r\n"},
             {"AT+CEREG?\r\n", "\r\n+CEREG: 2\r\n\r\n+APP PDP: 0,DEACTIVE\r\n\r\n+CEREG: 1,2\r\n\r\nOK\r\n"},
             {"AT+CGATT?\r\n", "\r\n+CGATT: 0\r\n\r\nOK\r\n"},
         }},
    };
}

// The index points into the list that cases() returns, and each index is used twice, once with
// whole answers and once with split ones.
struct DialogueParam {
    std::size_t index;
    bool split;
};

class Dialogue : public testing::TestWithParam<DialogueParam> {};

// Each dialogue is played with whole answers and with answers in pieces: the bytes on the
// wire must be the same.
TEST_P(Dialogue, AnswersExactlyAsTheModuleDoes)
{
    // A copy is needed here: the vector returned by cases() is gone at the end of this statement,
    // and a reference to its element would be left dangling.
    const Case c = cases()[GetParam().index];
    Scenario s;
    // Shortens the module's own delays to a hundredth, so that the whole list runs quickly in both
    // modes. It is set before the case's setup, which may change it.
    s.time_scale = 0.01;
    s.split_writes = GetParam().split;
    s.split_gap_min = 1ms;
    s.split_gap_max = 5ms;
    // The last change to the scenario, made before the module is built from it.
    c.setup(s);
    ModemSim sim(s);
    TALVERO_SET_UP(start_or_skip(sim));
    Wire wire(sim.device_path());
    ASSERT_GE(wire.fd(), 0) << std::strerror(errno);
    play(wire, c.dialogue);
}

// Two entries for each case, the whole one first. A case added to cases() is picked up here
// without further work, in both modes.
std::vector<DialogueParam> all_dialogues()
{
    std::vector<DialogueParam> out;
    for (std::size_t i = 0; i < cases().size(); ++i)
        for (bool split : {false, true}) out.push_back({i, split});
    return out;
}

// Turns a case name into a test name GoogleTest accepts, which may hold only letters, digits and
// underscores. "no signal for three polls" becomes no_signal_for_three_polls_whole and
// no_signal_for_three_polls_split; the ending keeps the two runs of one case apart.
INSTANTIATE_TEST_SUITE_P(Module, Dialogue, testing::ValuesIn(all_dialogues()), [](const auto& param_info) {
    std::string name = cases()[param_info.param.index].name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name + (param_info.param.split ? "_split" : "_whole");
});

// --- HTTPS: what AT+SHCONN to an https:// URL needs --------------------------------------

// The host's side of an HTTPS set-up, as the module's manual and the captures order it.
struct TlsSetUp {
    // The defaults together make a handshake that succeeds. A case that changes one field
    // therefore shows what that field alone does, and a change to a default shifts the meaning of
    // all the cases.
    std::string file = kCaPem;  // what /customer/ca.pem holds
    bool convert = true;
    // Takes effect through file commands sent after the conversion, so the connection has to work
    // from the converted copy and not from the file.
    bool delete_after_convert = false;
    // An empty name and no name are different things. With "" the command is sent and the server's
    // certificate is not checked against a CA, so the connection is made; with no value the
    // command is left out and the connection is refused.
    std::optional<std::string> ca = "ca.pem";  // AT+SHSSL=1,"<ca>"; none: no AT+SHSSL
    // The module answers OK to the capitals too but sets nothing by them, so a wrong spelling goes
    // unnoticed until AT+SHCONN is refused.
    std::string sni_keyword = "sni";
    std::optional<std::string> sni = "example.com";
    // The zone counts quarters of an hour, so +04 is one hour ahead and this setting is 09:00 UTC.
    // The module compares the time in UTC: one case sets a clock whose local time is within the
    // CA's validity while its zone puts it before the start.
    std::optional<std::string> clock = "26/12/17,10:00:00+04";
    bool ignore_rtc_time = false;
    std::string url = "https://example.com";
};

// The change is applied to a fresh TlsSetUp, and connects decides both the expected answer to
// AT+SHCONN and the shortest time it may take.
struct HttpsCase {
    const char* name;
    std::function<void(TlsSetUp&)> change;
    bool connects;
};

// The failing cases each spoil one condition, while the connecting ones also cover the settings
// that lift a condition. Like cases(), the list comes out the same on each call, and the tests
// refer to it by index.
std::vector<HttpsCase> https_cases()
{
    return {
        {"the right CA, the clock set, SNI naming the host", [](TlsSetUp&) {}, true},
        {"the same CA written as DER", [](TlsSetUp& t) { t.file = kCaDer; }, true},
        {"the CA's file deleted after its conversion", [](TlsSetUp& t) { t.delete_after_convert = true; },
         true},
        {"SNI and the host differ only in case", [](TlsSetUp& t) { t.url = "https://EXAMPLE.com:443"; },
         true},
        {"a CA list holding the right CA", [](TlsSetUp& t) { t.file = kOtherCaPem + kCaPem; }, true},
        {"no CA to check against", [](TlsSetUp& t) { t.ca = ""; }, true},
        {"no CA, no SNI, no clock",
         [](TlsSetUp& t) {
             // With an empty CA name the clock and SNI no longer matter, which the two resets
             // below show by leaving both commands out.
             t.ca = "";
             t.sni.reset();
             t.clock.reset();
         },
         true},
        {"the clock not set, but ignorertctime",
         [](TlsSetUp& t) {
             // Without the flag below, an unset clock stands before the CA's validity and the
             // handshake is refused, as a later case checks.
             t.clock.reset();
             t.ignore_rtc_time = true;
         },
         true},
        {"another CA", [](TlsSetUp& t) { t.file = kOtherCaPem; }, false},
        {"the clock not set", [](TlsSetUp& t) { t.clock.reset(); }, false},
        {"the clock before the CA's validity", [](TlsSetUp& t) { t.clock = "23/12/31,23:00:00+00"; }, false},
        {"the clock set by its zone to before the CA's validity",
         [](TlsSetUp& t) { t.clock = "24/01/01,01:00:00+08"; },  // 2023-12-31 23:00 UTC
         false},
        {"no SNI", [](TlsSetUp& t) { t.sni.reset(); }, false},
        {"SNI naming another host", [](TlsSetUp& t) { t.sni = "example.org"; }, false},
        {"SNI with the keyword in capitals", [](TlsSetUp& t) { t.sni_keyword = "SNI"; }, false},
        {"the CA file not converted", [](TlsSetUp& t) { t.convert = false; }, false},
        {"a CA name that was never converted", [](TlsSetUp& t) { t.ca = "other.pem"; }, false},
        {"no AT+SHSSL", [](TlsSetUp& t) { t.ca.reset(); }, false},
    };
}

// Builds the rows from the set-up. Every row before AT+SHCONN expects OK or DOWNLOAD whatever is
// wrong with the set-up, so a mistake shows only at the connection. The last two rows must stay
// AT+SHCONN and AT+SHSTATE?, because the Https test finds the connection as the last line but one.
std::vector<Exchange> https_dialogue(const TlsSetUp& t, bool connects)
{
    // The announced count must match the file in use, which may be PEM, DER or two PEM texts
    // joined. A count too high would leave the module waiting for bytes; one too low would turn
    // the rest of the certificate into command input.
    const std::string size = std::to_string(t.file.size());
    std::vector<Exchange> d = {
        {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
        {"AT+CFSINIT\r\n", "\r\nOK\r\n"},
        {"AT+CFSWFILE=3,\"ca.pem\",0," + size + ",10000\r\n", "\r\nDOWNLOAD\r\n"},
        {t.file, "\r\nOK\r\n"},
        {"AT+CFSTERM\r\n", "\r\nOK\r\n"},
    };
    // Comes after AT+CFSTERM and before the deletion below: the conversion reads the stored file,
    // so once that is deleted there is nothing left to convert.
    if (t.convert) d.push_back({"AT+CSSLCFG=\"convert\",2,\"ca.pem\"\r\n", "\r\nOK\r\n"});
    // The file system was closed after the upload, and file commands are refused outside
    // AT+CFSINIT ... AT+CFSTERM, so the deletion opens and closes it again.
    if (t.delete_after_convert) {
        d.push_back({"AT+CFSINIT\r\n", "\r\nOK\r\n"});
        d.push_back({"AT+CFSDFILE=3,\"ca.pem\"\r\n", "\r\nOK\r\n"});
        d.push_back({"AT+CFSTERM\r\n", "\r\nOK\r\n"});
    }
    d.push_back({"AT+CSSLCFG=\"sslversion\",1,3\r\n", "\r\nOK\r\n"});
    if (t.sni) d.push_back({"AT+CSSLCFG=\"" + t.sni_keyword + "\",1,\"" + *t.sni + "\"\r\n", "\r\nOK\r\n"});
    if (t.ignore_rtc_time) d.push_back({"AT+CSSLCFG=\"ignorertctime\",1,1\r\n", "\r\nOK\r\n"});
    if (t.ca) d.push_back({"AT+SHSSL=1,\"" + *t.ca + "\"\r\n", "\r\nOK\r\n"});
    if (t.clock) d.push_back({"AT+CCLK=\"" + *t.clock + "\"\r\n", "\r\nOK\r\n"});
    d.push_back({"AT+SHCONF=\"URL\",\"" + t.url + "\"\r\n", "\r\nOK\r\n"});
    d.push_back({"AT+SHCONF=\"BODYLEN\",1024\r\n", "\r\nOK\r\n"});
    d.push_back({"AT+SHCONF=\"HEADERLEN\",350\r\n", "\r\nOK\r\n"});
    // The numbered form of the refusal depends on the test setting cmee to 1.
    d.push_back({"AT+SHCONN\r\n", connects ? "\r\nOK\r\n" : "\r\n+CME ERROR: 3\r\n"});
    d.push_back(
        {"AT+SHSTATE?\r\n", std::string("\r\n+SHSTATE: ") + (connects ? "1" : "0") + "\r\n\r\nOK\r\n"});
    return d;
}

// The parameter is an index into https_cases().
class Https : public testing::TestWithParam<std::size_t> {};

// Connected or refused, either only once the handshake's time has run.
TEST_P(Https, ConnectsOnlyWithTheServersCaTheClockAndSni)
{
    const HttpsCase c = https_cases()[GetParam()];
    TlsSetUp t;
    c.change(t);
    Scenario s;
    s.time_scale = 0.01;
    s.delays["AT+SHCONN https"] = 6000ms;  // 60 ms at this scale
    // A refusal takes longer than a success, 70 ms at this scale, so the time check below can tell
    // which of the two delays was used at least for a failure.
    s.delays["AT+SHCONN https fail"] = 7000ms;
    // Rules out the missing app network as a reason for a refusal, so a failing case fails through
    // its TLS settings.
    s.app_network_up = true;
    s.cmee = 1;
    ModemSim sim(s);
    TALVERO_SET_UP(start_or_skip(sim));
    Wire wire(sim.device_path());
    const std::vector<Exchange> dialogue = https_dialogue(t, c.connects);
    play(wire, dialogue);

    // Recorded just after the write that the wire has already shown.
    ASSERT_TRUE(sim.wait_until([](const auto& r) { return r.results.size() == r.lines.size(); }, kPatience));
    const auto rec = sim.record();
    ASSERT_GE(rec.lines.size(), 2u);
    // The last line is AT+SHSTATE?, so the connection is the one before it. Its result has the
    // same index, because each command line in this dialogue ends in one final result: the write
    // command's OK comes after its file bytes, and those bytes are not recorded as a line.
    const auto& shconn = rec.lines[rec.lines.size() - 2];
    ASSERT_EQ(shconn.text, "AT+SHCONN");
    // Measured on the module's side, from the end of the command line to the writing of its
    // result. Only a lower bound is checked, since a busy machine can make the wait longer but
    // never shorter.
    EXPECT_GE(rec.results[rec.lines.size() - 2].written - shconn.end, c.connects ? 60ms : 70ms);
}

// Range leaves out its end value, so the indexes run from 0 to one less than the number of cases.
INSTANTIATE_TEST_SUITE_P(Module, Https, testing::Range<std::size_t>(0, https_cases().size()),
                         [](const auto& param_info) {
                             std::string name = https_cases()[param_info.param].name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Plain HTTP needs none of it; CMEE=0 words a refused handshake as ERROR.
TEST(ModemSim, HttpNeedsNoTlsAndARefusedHandshakeFollowsCmee)
{
    Scenario s;
    s.time_scale = 0.01;
    s.app_network_up = true;
    ModemSim sim(s);
    TALVERO_SET_UP(start_or_skip(sim));
    Wire wire(sim.device_path());
    // The body and header lengths stay set after AT+SHDISC, so the second part changes just the
    // URL. No CA, clock or SNI is set in this dialogue, and the same refused connection is tried
    // under both error formats.
    play(wire, {
                   {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
                   {"AT+SHCONF=\"URL\",\"http://example.com\"\r\n", "\r\nOK\r\n"},
                   {"AT+SHCONF=\"BODYLEN\",1024\r\n", "\r\nOK\r\n"},
                   {"AT+SHCONF=\"HEADERLEN\",350\r\n", "\r\nOK\r\n"},
                   {"AT+SHCONN\r\n", "\r\nOK\r\n"},
                   {"AT+SHDISC\r\n", "\r\nOK\r\n"},
                   {"AT+SHCONF=\"URL\",\"https://example.com\"\r\n", "\r\nOK\r\n"},
                   {"AT+SHCONN\r\n", "\r\nERROR\r\n"},
                   {"AT+CMEE=2\r\n", "\r\nOK\r\n"},
                   {"AT+SHCONN\r\n", "\r\n+CME ERROR: operation not allowed\r\n"},
               });
}

// --- the module's flash and clock across a power cycle ----------------------------------

// Every byte value arrives in the file as sent; a module plugged in again from the same
// scenario (as the program does after a hang-up) still has its files and its converted CA,
// while its clock starts again from 1980 in the zone last set.
TEST(ModemSim, FilesAndTheConvertedCaOutliveAReplugTheClockDoesNot)
{
    std::string every_byte;
    // The counter is an int because a char cannot hold 256, so the loop could not end. The string
    // includes NUL, CR and LF, which the module must store as data and not take as the end of a
    // line.
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    Scenario s;
    s.time_scale = 0.01;
    {
        // The inner block ends the first module's life before the second is built. What survives
        // does so through the scenario: its flash is reached by a pointer that the module writes
        // to and that the checks below read directly.
        ModemSim sim(s);
        TALVERO_SET_UP(start_or_skip(sim));
        Wire wire(sim.device_path());
        play(wire, {
                       {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
                       {"AT+CFSINIT\r\n", "\r\nOK\r\n"},
                       {"AT+CFSWFILE=3,\"all.bin\",0,256,2000\r\n", "\r\nDOWNLOAD\r\n"},
                       {every_byte, "\r\nOK\r\n"},
                       {"AT+CFSWFILE=0,\"all.bin\",0,3,2000\r\n", "\r\nDOWNLOAD\r\n"},
                       {"app", "\r\nOK\r\n"},
                       {"AT+CFSWFILE=3,\"ca.pem\",0," + std::to_string(kCaPem.size()) + ",2000\r\n",
                        "\r\nDOWNLOAD\r\n"},
                       {kCaPem, "\r\nOK\r\n"},
                       {"AT+CFSTERM\r\n", "\r\nOK\r\n"},
                       {"AT+CSSLCFG=\"convert\",2,\"ca.pem\"\r\n", "\r\nOK\r\n"},
                       {"AT+CCLK=\"26/12/17,10:00:00+08\"\r\n", "\r\nOK\r\n"},
                   });
        // Directories 3 and 0 each hold a file of this name, written one after the other with
        // different lengths.
        EXPECT_EQ(s.flash->file(3, "all.bin"), std::optional<std::string>(every_byte));
        EXPECT_EQ(s.flash->file(0, "all.bin"), std::optional<std::string>("app"));  // kept apart
        sim.hang_up();
    }
    // Set for the second module only, which has to connect and sends no AT+CNACT.
    s.app_network_up = true;
    ModemSim replugged(s);
    TALVERO_SET_UP(start_or_skip(replugged));
    Wire wire(replugged.device_path());
    play(wire, {
                   {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
                   {"AT+CFSINIT\r\n", "\r\nOK\r\n"},  // the open file system did not outlive it
                   {"AT+CFSGFIS=3,\"all.bin\"\r\n", "\r\n+CFSGFIS: 256\r\n\r\nOK\r\n"},
                   {"AT+CFSTERM\r\n", "\r\nOK\r\n"},
               });
    // The answer is read in two parts because its middle keeps moving. The first 22 bytes end with
    // the hour and are fixed; the minutes and seconds at the start of the next 17 depend on how
    // long the test has been running.
    wire.send("AT+CCLK?\r\n");
    EXPECT_EQ(printable(wire.read(22, kPatience)), printable("\r\n+CCLK: \"80/01/06,00:"));
    const std::string rest = wire.read(17, kPatience);  // "mm:ss+08"\r\n\r\nOK\r\n
    // Skips the five characters of minutes and seconds. The +08 was set on the first module, so
    // the zone has been kept although the time has not.
    EXPECT_EQ(printable(rest.substr(5)), printable("+08\"\r\n\r\nOK\r\n")) << printable(rest);
    // The TLS settings did not outlive it; the converted CA did.
    play(wire, {
                   {"AT+SHCONF=\"URL\",\"https://example.com\"\r\n", "\r\nOK\r\n"},
                   {"AT+SHCONF=\"BODYLEN\",1024\r\n", "\r\nOK\r\n"},
                   {"AT+SHCONF=\"HEADERLEN\",350\r\n", "\r\nOK\r\n"},
                   {"AT+SHCONN\r\n", "\r\nERROR\r\n"},
                   {"AT+SHSSL=1,\"ca.pem\"\r\n", "\r\nOK\r\n"},
                   {"AT+CSSLCFG=\"sni\",1,\"example.com\"\r\n", "\r\nOK\r\n"},
                   {"AT+CCLK=\"26/12/17,10:00:00+08\"\r\n", "\r\nOK\r\n"},
                   {"AT+SHCONN\r\n", "\r\nOK\r\n"},
               });
}

// The clock reads 1980 from power-up until set, and runs on from where it was set.
TEST(ModemSim, TheClockRunsFrom1980UntilSetAndFromTheSettingAfter)
{
    Scenario s;
    s.time_scale = 0.01;
    ModemSim sim(s);
    TALVERO_SET_UP(start_or_skip(sim));
    Wire wire(sim.device_path());
    // The answer has a fixed length of 39 bytes: ten up to the opening quote, twenty of clock
    // text, and nine for the closing quote, the line end and the OK. The lambda checks the parts
    // around the clock text and returns the middle.
    auto read_clock = [&wire] {
        wire.send("AT+CCLK?\r\n");
        const std::string answer =
            wire.read(39, kPatience);  // \r\n+CCLK: "yy/MM/dd,hh:mm:ss±zz"\r\n\r\nOK\r\n
        EXPECT_EQ(answer.substr(0, 10), "\r\n+CCLK: \"") << printable(answer);
        EXPECT_EQ(answer.substr(30), "\"\r\n\r\nOK\r\n") << printable(answer);
        return answer.size() >= 30 ? answer.substr(10, 20) : std::string();
    };
    play(wire, {{"ATE0\r\n", "ATE0\r\r\nOK\r\n"}});
    const std::string at_power_up = read_clock();
    // Compares the date and the hour only, since the clock has been running since power-up. The
    // zone starts at index 17, after the eight characters of the date, the comma and the eight of
    // the time.
    EXPECT_EQ(at_power_up.substr(0, 12), "80/01/06,00:") << at_power_up;
    EXPECT_EQ(at_power_up.substr(17), "+00") << at_power_up;

    // Two seconds before midnight, so that a short wait carries into the hour, the day and the
    // date at once.
    play(wire, {{"AT+CCLK=\"26/12/17,23:59:58-20\"\r\n", "\r\nOK\r\n"}});
    const std::string set = read_clock();
    EXPECT_EQ(set.substr(0, 15), "26/12/17,23:59:") << set;
    // From 23:59:58 this reaches 00:00:00 with a tenth of a second to spare. A wait under two
    // seconds could still find the old day.
    std::this_thread::sleep_for(2100ms);
    const std::string later = read_clock();
    // At least two seconds on: past midnight, into the next day.
    EXPECT_EQ(later.substr(0, 12), "26/12/18,00:") << later;
    EXPECT_EQ(later.substr(17), "-20") << later;
}

// With wide gaps between the pieces, a reader sees an answer arrive in several reads.
TEST(ModemSim, SplitAnswersReachTheReaderInPieces)
{
    Scenario s;
    s.time_scale = 0.01;
    s.split_writes = true;
    // Long enough for the reader to return with one piece before the next is written. With gaps as
    // short as those of the dialogue tests, pieces could pile up and be read together.
    s.split_gap_min = 30ms;
    s.split_gap_max = 50ms;
    ModemSim sim(s);
    TALVERO_SET_UP(start_or_skip(sim));
    Wire wire(sim.device_path());
    // Summed over the whole dialogue. The limit is 9, five for the echo of "ATE0\r" read byte by
    // byte and one for each of the four answers, so at least one answer must have needed a further
    // read.
    int reads = 0;
    const std::vector<Exchange> dialogue = {
        {"ATE0\r\n", "ATE0\r\r\nOK\r\n"},
        {"AT+CSQ\r\n", "\r\n+CSQ: 15,99\r\n\r\nOK\r\n"},
        {"AT+CGACT?\r\n", "\r\n+CGACT: 1,0\r\n+CGACT: 2,0\r\n\r\nOK\r\n"},
        {"AT+CPIN?\r\n", "\r\n+CPIN: READY\r\n\r\nOK\r\n"},
    };
    play(wire, dialogue, &reads);
    // Echo comes byte by byte, so count only what the answers needed beyond one read each.
    EXPECT_GT(reads, static_cast<int>(std::string("ATE0\r").size() + dialogue.size()));
}

// The record the program's own tests check the wire against.
TEST(ModemSim, RecordsEachLineAndFinalResultWithItsTimes)
{
    Scenario s;
    s.time_scale = 0.01;
    ModemSim sim(s);
    TALVERO_SET_UP(start_or_skip(sim));
    Wire wire(sim.device_path());

    // This mark and the next bracket the arrival of the first line: its first byte must fall
    // between them, while its end must come after the second, because the CR is sent only then.
    const auto before_first = Clock::now();
    wire.send("AT+C");
    ASSERT_TRUE(sim.wait_until([](const auto& r) { return r.bytes_written >= 4; }, kPatience));  // its echo
    const auto before_second = Clock::now();
    // The second line is already waiting while the first is answered, which shows that the record
    // keeps the two apart and in order.
    wire.send("SQ\r\nAT+NOPE\r\n");
    ASSERT_TRUE(sim.wait_for_line("AT+NOPE", kPatience));
    const std::string answer = "AT+CSQ\r\r\n+CSQ: 15,99\r\n\r\nOK\r\nAT+NOPE\r\r\nERROR\r\n";
    EXPECT_EQ(printable(wire.read(answer.size(), kPatience)), printable(answer));
    // Lines are recorded without their line end, so this text cannot match although the command
    // itself was received.
    EXPECT_FALSE(sim.wait_for_line("AT+CSQ\n", 10ms));

    const talvero::sim::Record rec = sim.record();
    ASSERT_EQ(rec.lines.size(), 2u);  // the LF after each CR starts no line
    EXPECT_EQ(rec.lines[0].text, "AT+CSQ");
    EXPECT_EQ(rec.lines[1].text, "AT+NOPE");
    EXPECT_GE(rec.lines[0].first_byte, before_first);
    EXPECT_LT(rec.lines[0].first_byte, before_second);  // "AT+C" had been read before we sent more
    EXPECT_GE(rec.lines[0].end, before_second);
    EXPECT_LE(rec.lines[0].end, rec.lines[1].first_byte);

    ASSERT_EQ(rec.results.size(), 2u);
    EXPECT_EQ(rec.results[0].text, "OK");
    // The index of the command line that this result answers, counted from 0 in the order of the
    // recorded lines.
    EXPECT_EQ(rec.results[0].line, 0u);
    EXPECT_EQ(rec.results[1].text, "ERROR");
    EXPECT_EQ(rec.results[1].line, 1u);
    EXPECT_GE(rec.results[0].written, rec.lines[0].end);
    EXPECT_LE(rec.results[0].written, rec.results[1].written);
    // Echo counts as well: the 45 bytes are the two echoed commands with their CRs and the answers
    // to them.
    EXPECT_EQ(rec.bytes_written, answer.size());
}

// The request's result line in the record: after the "+SHREQ" delay, or written with the OK,
// before the module answers the next command.
TEST(ModemSim, RecordsTheRequestResultWhenItIsWritten)
{
    for (const bool with_ok : {false, true}) {
        SCOPED_TRACE(with_ok ? "with the OK" : "late");
        Scenario s;
        // A larger scale than in most tests here. At 0.01 the same delay would shrink to 9 ms,
        // hard to tell from ordinary scheduling.
        s.time_scale = 0.2;  // the result 180 ms after the OK
        s.shreq_result_with_ok = with_ok;
        s.app_network_up = true;
        ModemSim sim(s);
        TALVERO_SET_UP(start_or_skip(sim));
        Wire wire(sim.device_path());
        // Eight command lines in a single write, numbered 0 to 7 in the record: AT+SHREQ is 6, and
        // the plain AT behind it is 7. That last AT provides the moment the result line is
        // compared with when it comes together with the OK.
        wire.send("ATE0\rAT+CGACT=1,1\rAT+SHCONF=\"URL\",\"http://a.b\"\rAT+SHCONF=\"BODYLEN\",64\r"
                  "AT+SHCONF=\"HEADERLEN\",64\rAT+SHCONN\rAT+SHREQ=\"/\",1\rAT\r");
        // Both conditions are needed. In the late case the eighth result can be written before the
        // +SHREQ line, and in the other the +SHREQ line comes first.
        ASSERT_TRUE(sim.wait_until(
            [](const auto& r) { return !r.unsolicited.empty() && r.results.size() >= 8; }, kPatience));

        const talvero::sim::Record rec = sim.record();
        // An ASSERT, because the lines below index into the results.
        ASSERT_EQ(rec.results.size(), 8u);
        EXPECT_EQ(rec.results[6].text, "OK");
        EXPECT_EQ(rec.results[6].line, 6u);
        ASSERT_EQ(rec.unsolicited.size(), 1u);
        // The result line is kept apart from the final results. Its last number is the length of
        // the scenario's body, here the default one.
        EXPECT_EQ(rec.unsolicited[0].text, "+SHREQ: \"GET\",200," + std::to_string(s.body.size()));
        if (with_ok)
            EXPECT_LE(rec.unsolicited[0].written, rec.results[7].written);
        else
            EXPECT_GE(rec.unsolicited[0].written - rec.results[6].written, 180ms);
    }
}

// At the module's own pace: a connection takes its 2 s, and the read's data is a write of its
// own a moment after the read's OK, as a real module's often reaches the host in a later read.
TEST(ModemSim, SlowConnectionAndTheReadsDataAfterItsOk)
{
    // The time scale is left alone, so the delays run in full.
    Scenario s;
    s.app_network_up = true;
    // Ensures that the response is there before the read command is sent, so the test times the
    // read and not the request.
    s.shreq_result_with_ok = true;
    s.body = "hello";
    ModemSim sim(s);
    TALVERO_SET_UP(start_or_skip(sim));
    Wire wire(sim.device_path());
    wire.send("ATE0\rAT+SHCONF=\"URL\",\"http://a.b\"\rAT+SHCONF=\"BODYLEN\",64\rAT+SHCONF=\"HEADERLEN\",64\r"
              "AT+SHCONN\r");
    ASSERT_TRUE(sim.wait_until([](const auto& r) { return r.results.size() >= 5; }, kPatience));
    auto rec = sim.record();
    EXPECT_EQ(rec.results[4].text, "OK");
    // The connection is the fifth command, so its line and result have index 4. The limit is a
    // little under the nominal two seconds.
    EXPECT_GE(rec.results[4].written - rec.lines[4].end, 1900ms);
    // Empties the wire of the set-up's echo and answers, using the module's own byte count, so the
    // next read starts at the answer to the request.
    wire.read(rec.bytes_written, kPatience);  // all of it so far

    wire.send("AT+SHREQ=\"/\",1\r");
    const std::string result = "\r\nOK\r\n\r\n+SHREQ: \"GET\",200,5\r\n";
    EXPECT_EQ(printable(wire.read(result.size(), kPatience)), printable(result));
    wire.send("AT+SHREAD=0,5\r");
    // Exactly the six bytes of the OK, so the data stays unread and its arrival can be timed
    // separately.
    EXPECT_EQ(printable(wire.read(6, kPatience)), printable("\r\nOK\r\n"));
    // Taken after the OK has been read, hence slightly later than it was written. The gap measured
    // below is for that reason shorter than the real one, and the limit must stay below the
    // module's delay.
    const auto ok_at = Clock::now();
    const std::string data = "\r\n+SHREAD: 5\r\nhello\r\n";
    EXPECT_EQ(printable(wire.read(data.size(), kPatience)), printable(data));
    EXPECT_GE(Clock::now() - ok_at, 60ms);
}

// A flood larger than the pty's buffers arrives whole and in order.
TEST(ModemSim, FloodDeliversExactlyTheAnnouncedBytes)
{
    ModemSim sim;
    TALVERO_SET_UP(start_or_skip(sim));
    Wire wire(sim.device_path());
    const std::size_t size = 300'000;
    const auto summary = sim.flood(size, 7);
    // Rebuilt from the same two arguments as the flood itself. Both calls must agree in them, or
    // the bytes will differ.
    const std::string expected = talvero::sim::flood_payload(size, 7);
    EXPECT_EQ(summary.size, size);
    EXPECT_EQ(summary.checksum, talvero::sim::checksum(expected));
    EXPECT_NE(expected.find("\xC0\xAF"), std::string::npos);  // ill-formed UTF-8 is in the mix
    // The three bytes of the euro sign, a well-formed sequence, so the payload mixes valid
    // multi-byte text with invalid bytes and is large enough for either to be cut by a read
    // boundary.
    EXPECT_NE(expected.find("\xE2\x82\xAC"), std::string::npos);

    const std::string got = wire.read(size, kPatience);
    // Has to stop the test on a wrong length: std::mismatch below walks the length of got and
    // takes it for granted that expected is as long.
    ASSERT_EQ(got.size(), size);
    // Compares with == inside EXPECT_TRUE, since EXPECT_EQ would print both 300,000-byte strings
    // on a failure. The message gives the position of the first difference instead.
    EXPECT_TRUE(got == expected) << "first difference at byte "
                                 << std::mismatch(got.begin(), got.end(), expected.begin()).first -
                                        got.begin();
}

// Pulling the cable, on demand or on a timer: the program's end sees the line drop.
TEST(ModemSim, HangUpDropsTheLineAndItsLink)
{
    enum class Pull { OnDemand, OnTimer, OnCommand };
    for (const Pull how : {Pull::OnDemand, Pull::OnTimer, Pull::OnCommand}) {
        const bool on_timer = how == Pull::OnTimer;
        SCOPED_TRACE(how == Pull::OnDemand ? "on demand" : on_timer ? "after a time" : "on a command");
        // The process id in the name keeps test processes that run at the same time out of each
        // other's directory.
        const auto dir =
            std::filesystem::temp_directory_path() / ("modem_sim_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string link = (dir / "ttyTEST0").string();
        Scenario s;
        if (on_timer) s.hang_up_after = 200ms;
        // Written in lower case while the command is sent in capitals, so the match must ignore
        // case.
        if (how == Pull::OnCommand) s.hang_up_on = "at+unplug";
        ModemSim sim(s);
        TALVERO_SET_UP(start_or_skip(sim, link));
        ASSERT_EQ(sim.link_path(), link) << sim.link_error();
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.device_path());

        // Opened through the link and not the device path, so the link is shown to lead to a
        // working line.
        Wire wire(link);
        ASSERT_GE(wire.fd(), 0);
        // In the timed round nothing is sent, since the line may drop at any moment. In the others
        // a full exchange first proves that the line works; its nine bytes are the echoed "AT\r"
        // and the OK.
        if (!on_timer) {
            wire.send("AT\r");
            EXPECT_EQ(printable(wire.read(9, kPatience)), printable("AT\r\r\nOK\r\n"));
            if (how == Pull::OnDemand)
                sim.hang_up();
            else
                wire.send("AT+UNPLUG\r\n");
        }
        ASSERT_TRUE(sim.wait_until([](const auto& r) { return r.hung_up; }, kPatience));
        EXPECT_TRUE(sim.hung_up());

        // poll reports POLLHUP whether or not it is asked for, so POLLIN is enough here.
        pollfd p{wire.fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        EXPECT_TRUE(p.revents & POLLHUP);
        char buf[16];
        const ssize_t r = ::read(wire.fd(), buf, sizeof buf);
        EXPECT_TRUE(r == 0 || (r < 0 && errno == EIO)) << r;  // Linux gives end of file
        // Unlike the read, which may end in end of file, the write has to fail, and with EIO in
        // particular. This is how a program that only sends learns that the line is gone.
        EXPECT_EQ(::write(wire.fd(), "AT\r", 3), -1);
        EXPECT_EQ(errno, EIO);
        // The module takes its link away when it hangs up, so a program looking for the device by
        // that name does not find a dead one.
        EXPECT_FALSE(std::filesystem::is_symlink(link));

        sim.send_raw("ignored");  // harmless once the line is gone
        // In the on-demand round this is the second call, and in the others the line has already
        // dropped by itself; either way it must return without trouble.
        sim.hang_up();
        // The next round uses the same path, because the process id has not changed, and must not
        // find anything left over.
        std::filesystem::remove_all(dir);
    }
}

}  // namespace

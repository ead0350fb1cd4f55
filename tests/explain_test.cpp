// What the module's answers mean: the manual's examples, the lines of real sessions, and
// malformed or out-of-range answers, which give nothing.

#include "explain/answer.h"
#include "explain/fields.h"
#include "explain/tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace talvero;
using explain::explain_answer;

namespace {

// This is the start of a citation line as to_text prints it, up to the comma and space before the
// section, so an expected text only adds the section's number and title. It is a std::string so
// that + can join it to the literals around it. It is written out here apart from
// explain::kManual, which the later tests compare with a source's document.
const std::string kManual = "Source: SIMCom AT Command Manual V1.05, ";

// One answer line with the complete text expected for it. The comparison is of the whole string,
// so the title, the order of the facts, the order of the sources and the line breaks between them
// all count, and there is no line break after the last source.
struct Known {
    const char* line;
    std::string text;  // to_text of its meaning
};

// googletest finds this function through the type of its argument, so it has to stay in the
// namespace of Known. It makes a failing case show its answer line instead of a dump of the
// struct.
void PrintTo(const Known& k, std::ostream* os)
{
    *os << k.line;
}

// The examples an operator asks about, each with every line of what it says.
const Known kKnown[] = {
    {"+CSQ: 21,99", "+CSQ: signal quality\n"
                    "Signal strength: \u221272 dBm (<rssi> 21)\n"
                    "In words: great, by Android's signal bars for GSM "
                    "(0\u20132 none, 3\u20134 poor, 5\u20137 moderate, 8\u201311 good, 12\u201331 great)\n"
                    "Bit error rate: not known or not detectable (<ber> 99)\n" +
                        kManual + "3.2.16 AT+CSQ Signal Quality Report\n" +
                        "Source: Android (AOSP), SignalStrength.getGsmLevel(), its signal bars for GSM"},
    {"+CSQ: 0,3", "+CSQ: signal quality\n"
                  "Signal strength: \u2212115 dBm or less (<rssi> 0)\n"
                  "In words: none, by Android's signal bars for GSM "
                  "(0\u20132 none, 3\u20134 poor, 5\u20137 moderate, 8\u201311 good, 12\u201331 great)\n"
                  "Bit error rate: RXQUAL 3, a bit error rate of 0.8 % to 1.6 % (<ber> 3)\n" +
                      kManual + "3.2.16 AT+CSQ Signal Quality Report\n" +
                      "Source: Android (AOSP), SignalStrength.getGsmLevel(), its signal bars for GSM\n"
                      "Source: 3GPP TS 45.008 (GSM 05.08), 8.2.4 Range of parameter RXQUAL"},
    {"+CSQ: 99,99", "+CSQ: signal quality\n"
                    "Signal strength: not known or not detectable (<rssi> 99)\n"
                    "Bit error rate: not known or not detectable (<ber> 99)\n" +
                        kManual + "3.2.16 AT+CSQ Signal Quality Report"},
    {"+CEREG: 0,2", "+CEREG: EPS (LTE) network registration\n"
                    "Unsolicited reports: off (<n> 0)\n"
                    "State: not registered, trying to attach or searching for an operator (<stat> 2)\n" +
                        kManual + "6.2.7 AT+CEREG EPS Network Registration Status"},
    {"+CREG: 1,\"1816\",\"550C\",0",  // the manual's own example (3.2.14), with n=2
     "+CREG: network registration\n"
     "An unsolicited report of a change (AT+CREG=<n> of 1 or more)\n"
     "State: registered, home network (<stat> 1)\n"
     "Location area code (<lac>): 1816 hex, 6166\n"
     "Cell id (<ci>): 550C hex, 21772\n"
     "Access technology: GSM (<AcT> 0)\n" +
         kManual + "3.2.14 AT+CREG Network Registration"},
    {"+CGREG: 2,5,\"00C3\",\"0140589A\",7,\"0A\"",
     "+CGREG: GPRS network registration\n"
     "Unsolicited reports: on, with the location: +CGREG: <stat>,<lac>,<ci>,<netact>,<rac> (<n> 2)\n"
     "State: registered, roaming (<stat> 5)\n"
     "Location area code (<lac>): 00C3 hex, 195\n"
     "Cell id (<ci>): 0140589A hex, 20994202\n"
     "Access technology: LTE Cat-M1 (<AcT> 7)\n"
     "Routing area code (<rac>): 0A hex, 10\n" +
         kManual + "6.2.5 AT+CGREG Network Registration Status"},
    // The layout of 3GPP TS 27.007 (no <rac>), and the manual's PSM timers from its examples.
    {"+CEREG: 4,1,\"2AFA\",\"0314F30E\",9,,,\"00100100\",\"01000111\"",
     "+CEREG: EPS (LTE) network registration\n"
     "Unsolicited reports: on, with the location and the power saving timers (<n> 4)\n"
     "State: registered, home network (<stat> 1)\n"
     "Tracking area code (<tac>): 2AFA hex, 11002\n"
     "Cell id (<ci>): 0314F30E hex, 51704590\n"
     "Access technology: NB-IoT (LTE NB1) (<AcT> 9)\n"
     "Active time asked for (<Active-Time>, T3324): 4 minutes (4 \u00d7 1 minute, \"00100100\")\n"
     "Periodic update asked for (<Periodic-TAU>): 70 hours (7 \u00d7 10 hours, \"01000111\")\n" +
         kManual + "6.2.7 AT+CEREG EPS Network Registration Status\n" +
         "Source: 3GPP TS 27.007, 10.1.22 EPS network registration status +CEREG\n"
         "Source: 3GPP TS 24.008, 10.5.7.4 GPRS Timer 2\n"
         "Source: 3GPP TS 24.008, 10.5.7.4a GPRS Timer 3"},
    {"+CME ERROR: 3", "+CME ERROR: the command failed\n"
                      "Error 3: operation not allowed\n"
                      "A final result: no OK or ERROR follows it\n" +
                          kManual + "22.1 Summary of CME ERROR Codes"},
    {"+CME ERROR: SIM not inserted", "+CME ERROR: the command failed\n"
                                     "\u201cSIM not inserted\u201d is error 10\n"
                                     "A final result: no OK or ERROR follows it\n" +
                                         kManual + "22.1 Summary of CME ERROR Codes"},
    {"+CME ERROR: unknown",  // the manual gives the word to two codes
     "+CME ERROR: the command failed\n"
     "\u201cunknown\u201d is error 100 or 193\n"
     "A final result: no OK or ERROR follows it\n" +
         kManual + "22.1 Summary of CME ERROR Codes"},
    {"+CPIN: SIM PIN", "+CPIN: what the SIM waits for\n"
                       "SIM PIN: the SIM waits for its PIN\n" +
                           kManual + "3.2.11 AT+CPIN Enter PIN"},
    {"+CPIN: NOT INSERTED", "+CPIN: what the SIM waits for\n"
                            "NOT INSERTED: no SIM card is inserted\n" +
                                kManual + "3.2.11 AT+CPIN Enter PIN\n" + kManual +
                                "22.3 Summary of Unsolicited Result Codes"},
    {"+SHREQ: \"GET\",404,12", "+SHREQ: the HTTP(S) request's result\n"
                               "Method: GET\n"
                               "Status: 404 Not Found, a client error\n"
                               "Body: 12 bytes, held by the module; AT+SHREAD may ask for no more\n" +
                                   kManual + "13.2.10 AT+SHREQ Set Request Type\n" +
                                   "Source: RFC 9110 HTTP Semantics, 15.5.5\n" + kManual +
                                   "13.2.11 AT+SHREAD Read Response Value"},
    {"+SHREQ: \"POST\",429,0", "+SHREQ: the HTTP(S) request's result\n"
                               "Method: POST\n"
                               "Status: 429, a client error (no reason phrase in RFC 9110)\n"
                               "Body: none (0 bytes), nothing to read\n" +
                                   kManual + "13.2.10 AT+SHREQ Set Request Type\n" +
                                   "Source: RFC 9110 HTTP Semantics, 15.5 Client Error 4xx"},
    {"+SHREQ: \"http://example.com\",1", "+SHREQ: the HTTP(S) request set\n"
                                         "URL: http://example.com\n"
                                         "Type: GET (<type> 1)\n" +
                                             kManual + "13.2.10 AT+SHREQ Set Request Type"},
    {"+SHREAD: 2048", "+SHREAD: part of the HTTP(S) body follows\n"
                      "The next 2048 bytes are the body's, line breaks included (<data_len>)\n"
                      "At most 2048 bytes a line: a longer read comes as several +SHREAD lines\n" +
                          kManual + "13.2.11 AT+SHREAD Read Response Value"},
    {"+SHSTATE: 1", "+SHSTATE: the HTTP(S) connection\n"
                    "HTTP(S) connection: connected (<status> 1)\n" +
                        kManual + "13.2.8 AT+SHSTATE Query HTTP(S) Connection Status"},
    {"+APP PDP: 0,DEACTIVE", "+APP PDP: the app network\n"
                             "App network 0 (<pdpidx>): deactivated\n" +
                                 kManual + "7.2.1 AT+CNACT APP Network Active\n" + kManual +
                                 "22.3 Summary of Unsolicited Result Codes"},
    {"+CNACT: 0,2,\"10.52.204.103\"", "+CNACT: an app network\n"
                                      "App network 0 (<pdpidx>): in operation (<statusx> 2)\n"
                                      "Address: 10.52.204.103\n" +
                                          kManual + "7.2.1 AT+CNACT APP Network Active"},
    {"+CGACT: 2,0", "+CGACT: a PDP context\n"
                    "PDP context 2 (<cid>): deactivated (<state> 0)\n" +
                        kManual + "6.2.3 AT+CGACT PDP Context Activate or Deactivate"},
    {"+CGATT: 1", "+CGATT: the packet domain service\n"
                  "Packet domain (GPRS, LTE data): attached (<state> 1)\n" +
                      kManual + "6.2.1 AT+CGATT Attach or Detach from GPRS Service"},
    // As SIM7070G firmware prints it, the stray quote included; the zone crosses midnight.
    {"*PSUTTZ: 21/04/13,02:21:50\",\"-20\",1",
     "*PSUTTZ: the network's time\n"
     "Universal time (UTC): 2021-04-13 02:21:50 (the year sent as its last two digits)\n"
     "Time zone: UTC\u221205:00 (\u221220 quarters of an hour)\n"
     "Daylight saving: +1 hour for daylight saving time, included in the time zone (<dst> 1)\n"
     "Local time: 2021-04-12 21:21:50\n" +
         kManual + "5.2.4 AT+CLTS Get Local Timestamp\n" + kManual +
         "3.2.20 AT+CCLK Clock (the time zone in quarters of an hour)"},
    // As the manual writes it (5.2.4): a four-digit year, every part its own field.
    {"*PSUTTZ: 2024,12,31,23,30,0,\"+8\",0",
     "*PSUTTZ: the network's time\n"
     "Universal time (UTC): 2024-12-31 23:30:00\n"
     "Time zone: UTC+02:00 (8 quarters of an hour)\n"
     "Daylight saving: no adjustment for daylight saving time (<dst> 0)\n"
     "Local time: 2025-01-01 01:30:00\n" +
         kManual + "5.2.4 AT+CLTS Get Local Timestamp\n" + kManual +
         "3.2.20 AT+CCLK Clock (the time zone in quarters of an hour)"},
    {"DST: 2", "DST: the network's daylight saving time\n"
               "The network's time zone has +2 hours for daylight saving time (<dst> 2)\n" +
                   kManual + "5.2.4 AT+CLTS Get Local Timestamp"},
    // The clock as set: local time, its zone, and UTC from them.
    {"+CCLK: \"25/06/14,01:30:05+08\"",
     "+CCLK: the module's clock\n"
     "Local time: 2025-06-14 01:30:05 (the year sent as its last two digits, 25)\n"
     "Time zone: UTC+02:00 (8 quarters of an hour)\n"
     "Universal time (UTC): 2025-06-13 23:30:05\n" +
         kManual + "3.2.20 AT+CCLK Clock (the time zone in quarters of an hour)\n" + kManual +
         "5.2.4 AT+CLTS Get Local Timestamp"},
    // The manual's example of a clock never set since power-up.
    {"+CCLK: \"80/01/06,00:37:28+00\"",
     "+CCLK: the module's clock\n"
     "Local time: 1980-01-06 00:37:28 (the year sent as its last two digits, 80)\n"
     "Time zone: UTC+00:00 (0 quarters of an hour)\n"
     "Universal time (UTC): 1980-01-06 00:37:28\n"
     "Not set since power-up: a year before 2024 is where the clock starts (the manual's example "
     "reads 80/01/06); AT+CCLK=<time> sets it, AT+CLTS=1 lets the network set it\n"
     "HTTPS checks a server's certificate against this clock, unless told to ignore it "
     "(AT+CSSLCFG=\"ignorertctime\")\n" +
         kManual + "3.2.20 AT+CCLK Clock (the time zone in quarters of an hour)\n" + kManual +
         "5.2.4 AT+CLTS Get Local Timestamp\n" + kManual +
         "11.2.1 AT+CSSLCFG Configure SSL Parameters of a Context Identifier"},
    {"+CFSGFIS: 100",
     "+CFSGFIS: a file's size\n"
     "Size: 100 bytes (<n>)\n"
     "Of the file named in AT+CFSGFIS=<index>,\"<file name>\", in the module's own file system\n" +
         kManual + "9.2.5 AT+CFSGFIS Get File Size"},
    {"DOWNLOAD",
     "DOWNLOAD: the module waits for data\n"
     "After AT+CFSWFILE=<index>,\"<file name>\",<mode>,<file size>,<input time>: the next "
     "<file size> bytes sent are the file's, if they come within <input time> ms; OK follows them\n"
     "After AT+SMTPBODY=<length>: the next <length> bytes are the e-mail's body\n" +
         kManual + "9.2.2 AT+CFSWFILE Write File to the Flash Buffer Allocated by CFSINIT\n" +
         "Source: SIMCom FS Application Note V1.02, 3.1 Download a file\n" + kManual +
         "21.2.8 AT+SMTPBODY Set the Email Body"},
};

// The fixture holds no state. Each entry of kKnown becomes a test of its own, so one wrong text
// does not hide the others.
class KnownAnswer : public ::testing::TestWithParam<Known> {};

TEST_P(KnownAnswer, SaysWhatTheTablesSay)
{
    const auto meaning = explain_answer(GetParam().line);
    // A fatal check, because the lines below dereference the result.
    ASSERT_TRUE(meaning);
    EXPECT_EQ(explain::to_text(*meaning), GetParam().text);
    // The title names the answer, so the tooltip's first line is ours, never the module's.
    const std::string line = GetParam().line;
    // rfind with position 0 tests for a prefix. For "+CSQ: 21,99" the first colon is at index 4,
    // so the title must begin with the five characters "+CSQ:". DOWNLOAD has no colon: find
    // returns npos, adding 1 wraps to 0, and the empty prefix fits any title, so the full
    // comparison above is what pins that title.
    EXPECT_EQ(meaning->title.rfind(line.substr(0, line.find(':') + 1), 0), 0u) << meaning->title;
}

// No name generator is given, as the answer lines hold characters that a test name may not have.
// The cases are therefore numbered by their place in kKnown, and an entry added in the middle
// shifts the numbers after it.
INSTANTIATE_TEST_SUITE_P(Examples, KnownAnswer, ::testing::ValuesIn(kKnown));

// Lines that are not answers known here, and known answers the tables do not cover.
const char* const kNothing[] = {
    // out of range
    "+CSQ: 32,99", "+CSQ: 21,8", "+CSQ: 100,99", "+CEREG: 0,9", "+CEREG: 3,1", "+CREG: 0,6", "+CGREG: 0,6",
    "+CREG: 4,1", "+CREG: 0,1,\"1816\",\"550C\",8", "+CEREG: 2,1,\"1A2B\",\"01\",\"0314F30E\",3",
    "+CME ERROR: 8", "+CME ERROR: 800", "+CME ERROR: 99999", "+SHREQ: \"GET\",99,12",
    "+SHREQ: \"GET\",600,12", "+SHREQ: \"GET\",200,1234567890", "+SHREAD: 0", "+SHREAD: 2049", "+SHSTATE: 2",
    "+APP PDP: 4,ACTIVE", "+CNACT: 4,1,\"10.0.0.1\"", "+CNACT: 0,3,\"10.0.0.1\"",
    "+CNACT: 0,1,\"10.0.0.256\"", "+CGACT: 0,1", "+CGACT: 16,1", "+CGACT: 1,2", "+CGATT: 2", "DST: 3",
    "*PSUTTZ: 21/13/13,16:21:50\",\"-20\",1", "*PSUTTZ: 21/02/29,16:21:50\",\"-20\",1",
    "*PSUTTZ: 21/04/13,24:00:00\",\"-20\",1", "*PSUTTZ: 21/04/13,16:21:50\",\"-97\",1",
    "*PSUTTZ: 21/04/13,16:21:50\",\"+04\",3",
    "+CEREG: 4,1,\"2AFA\",\"0314F30E\",9,,,\"01100100\",\"01000111\"",  // no such unit in a Timer 2
    // a field missing, left over or malformed
    "+CSQ: 21", "+CSQ: 21,", "+CSQ: ,99", "+CSQ:", "+CSQ: 21,99,5", "+CSQ: 21;99", "+CSQ: -1,99",
    "+CSQ: 2 1,99", "+CSQ: \"21\",99", "+CSQ: 21,99\"", "+CEREG:", "+CEREG: 0,", "+CEREG: x,2",
    "+CEREG: 2,1,\"1A2B\"", "+CEREG: 2,1,\"XYZ\",\"0314F30E\",9", "+CREG: 0,1,\"12345\",\"550C\",0",
    "+CREG: 2,1,,\"550C\",0", "+CME ERROR:", "+CME ERROR: operation not allowed!", "+CPIN:", "+CPIN: ready ",
    "+CPIN: SIM PIN3", "+SHREQ: \"GET\",200", "+SHREQ: GET,200,12", "+SHREQ: \"FETCH\",200,12",
    "+SHREQ: \"GET\",200,12,1", "+SHREQ: \"GET\",\"200\",12", "+SHREQ: \"http://x\",6",
    "+SHREAD:", "+SHREAD: 5,5", "+APP PDP: 0", "+APP PDP: 0,active", "+APP PDP: 0,\"ACTIVE\"", "+CNACT: 0,1",
    "+CNACT: 0,1,10.0.0.1", "+CNACT: 0,1,\"10.0.0\"", "+CNACT: 0,1,\"10.0.0.1.2\"", "+CGACT: 1",
    "+CGATT:", "DST:", "DST: 1,0", "*PSUTTZ: 21/04/13,16:21:50\",\"-20\"",
    "*PSUTTZ: 21/04/13 16:21:50\",\"-20\",1", "*PSUTTZ: 2021,4,13,16,21,\"-20\",1",
    "*PSUTTZ: 21,4,13,16,21,50,\"-20\",1", "*PSUTTZ: 21/04/13,16:21:50,-20,1", "+CSQ: 21,99\xC3\xA9",
    "+CNACT: 0,1,\"10.0.0.1\xC3\xA9\"", "+CSQ: 2\x01,99",
    // forms these tables do not read: test forms, other modules' forms, lower case
    "+CSQ: (0-31,99),(0-7,99)", "+CEREG: (0-2,4)", "+CGATT: (0,1)", "+CNACT: (0-3),(0-2)",
    "+SHREQ: 512,(1-5)", "+SHREAD: (0-307200),(1-307200)", "+APP PDP: ACTIVE", "+csq: 21,99", "+CSQ 21,99",
    // not answers known here
    "", "OK", "ERROR", "AT+CSQ", "+COPS: 0,0,\"CHN-CT\",9", "+CFUN: 1", "SMS Ready", "RDY", "+CMS ERROR: 3",
    "CSQ: 21,99", "x+CSQ: 21,99", "[RX] +CSQ: 21,99", "+SHCONF: \"URL\",512",
    // the clock, a file's size and DOWNLOAD: cut short, left over, out of range
    "+CCLK: \"18/07/09,12:00:00\"", "+CCLK: \"18/07/09,12:00:04+8\"", "+CCLK: \"18/07/09,12:00:04+97\"",
    "+CCLK: \"18/02/30,12:00:04+32\"", "+CCLK: \"18/07/09,12:00:04+32\",0", "+CCLK: 18/07/09,12:00:04+32",
    "+CCLK: \"18/07/09,12:00", "+CCLK:", "+CFSGFIS:", "+CFSGFIS: -1", "+CFSGFIS: 1,2", "+CFSGFIS: \"100\"",
    "+CFSGFIS: 2147483649", "+CFSGFIS: (0-3),230", "DOWNLOAD 5", "DOWNLOADS", "download"};

// The parameter is the bare line, since the expected outcome is the same for each: no meaning.
// googletest prints a const char* as its text, so no PrintTo is needed here.
class NoMeaning : public ::testing::TestWithParam<const char*> {};

TEST_P(NoMeaning, GivesNothing)
{
    const auto meaning = explain_answer(GetParam());
    // The streamed message is evaluated only when the check fails, which is just when there is a
    // meaning to dereference. A failure then shows the text that was wrongly given for the line.
    EXPECT_FALSE(meaning) << explain::to_text(*meaning);
}

INSTANTIATE_TEST_SUITE_P(Malformed, NoMeaning, ::testing::ValuesIn(kNothing));

// Every answer line of the public captures of real modules, with whether it is explained: each of
// a kind known here is, and the forms of other firmware or other commands are not.
struct Captured {
    const char* line;
    // False stands for two cases: a command that has no explanation here, such as +COPS, and a
    // known name in a form that is not read, such as "+APP PDP: ACTIVE" without its index.
    bool explained;
};

// The lines stay exactly as printed, oddities included: "+CPIN:READY" has no space after the
// colon, and "+SHREQ: ,0" has an empty field yet counts as explained. Tidying them would take away
// the cases they are here for.
const Captured kCaptured[] = {
    {"+CPIN: READY", true},  // rtt_sim7080_1951b16_https_poll and others
    {"+CPIN:READY", true},   // an_v102_http_get, as the application note prints it
    {"+CSQ: 99,99", true},   // tinygsm592_sim7080g_csq99_searching
    {"+CSQ: 14,99", true},   // botletics200_sim7070g_attach_poll
    {"+CSQ: 17,99", true},
    {"+CSQ: 20,0", true},
    {"+CSQ: 29,99", true},  // tinygsm592_sim7080g_signal_but_searching
    {"+CSQ: 30,99", true},
    {"+CEREG: 0,0", true},  // lilygo17_sim7080g_reboot_midsession
    {"+CEREG: 0,2", true},
    {"+CEREG: 0,4", true},  // tinygsm717_sim7000e_urcs_inside_answers
    {"+CGREG: 0,0", true},
    {"+CGREG: 0,1", true},
    {"+CGREG: 0,2", true},
    {"+CGREG: 1,1", true},
    {"+CGATT: 0", true},
    {"+CGATT: 1", true},
    {"+APP PDP: 0,ACTIVE", true},
    {"+CNACT: 0,1,\"10.52.204.103\"", true},
    {"+CNACT: 0,1,\"10.32.116.31\"", true},
    {"+CNACT: 0,1,\"10.155.118.146\"", true},
    {"+CNACT: 1,0,\"0.0.0.0\"", true},
    {"+CNACT: 2,0,\"0.0.0.0\"", true},
    {"+CNACT: 3,0,\"0.0.0.0\"", true},
    {"+SHSTATE: 0", true},  // man_v105_sh_examples
    {"+SHSTATE: 1", true},
    {"+SHREQ: \"GET\",200,387", true},
    {"+SHREQ: \"GET\",200,27", true},
    {"+SHREQ: \"GET\",200,15", true},
    {"+SHREQ: \"GET\",200,5", true},
    {"+SHREQ: \"GET\",200,2", true},
    {"+SHREQ: ,0", true},
    {"+SHREAD: 387", true},
    {"+SHREAD: 27", true},
    {"+SHREAD: 15", true},
    {"+SHREAD: 5", true},
    {"+CME ERROR: operation not allowed", true},  // botletics329_sim7000e_bodylen_shconn_fail
    {"DST: 0", true},
    {"*PSUTTZ: 21/04/13,16:21:50\",\"-20\",1", true},  // botletics243_sim7070g_psuttz_after_shreq
    {"*PSUTTZ: 23/03/12,22:09:23\",\"+04\",0", true},
    {"+APP PDP: ACTIVE", false},  // SIM7000 firmware's form
    {"+SHREQ: 512,(1-5)", false},
    {"+SHREAD: (0-307200),(1-307200)", false},
    {"+SHCONF: \"BODYLEN\",(0-4096)", false},
    {"+SHSSL: 0,\"\",\"\"", false},
    {"+CGNAPN: 0,\"\"", false},
    {"+CPSI: LTE NB-IOT,Online,248-01,0x2AFA,51716400,177,EUTRAN-BAND20,6254,0,0,-10,-63,-54,15", false},
    {"+COPS: 0,0,\"CHN-CT\",9", false},
    {"+CDNSGIP: 1,\"seven080-mcu-backend.onrender.com\",\"216.24.57.7\"", false},
    {"+CFUN: 1", false},
    {"SMS Ready", false},
    {"NORMAL POWER DOWN", false},
};

// A wider but looser check than KnownAnswer: it pins no wording, only that a meaning is there when
// expected and that it brings facts and a source. A new capture needs just its line and a flag.
TEST(Captures, EveryAnswerOfAKnownKindIsExplained)
{
    for (const Captured& c : kCaptured) {
        const auto meaning = explain_answer(c.line);
        // Not fatal, so a wrong flag on one line is reported and the loop goes on to the remaining
        // captures.
        EXPECT_EQ(meaning.has_value(), c.explained) << c.line;
        // Besides skipping the lines that rightly have no meaning, this keeps the checks below
        // from dereferencing an empty result when an expected meaning did not come.
        if (!meaning) continue;
        EXPECT_FALSE(meaning->facts.empty()) << c.line;
        // Fatal, unlike the check on the facts, because front() on an empty list is undefined. If
        // it fails, the captures after this one are not tried.
        ASSERT_FALSE(meaning->sources.empty()) << c.line;
        // The manual's section of the answer comes first.
        EXPECT_EQ(meaning->sources.front().document, explain::kManual) << c.line;
    }
}

TEST(Answers, SpacesAroundTheLineAndItsFieldsDoNotMatter)
{
    // The reference text comes from the code under test. That is enough here, because kKnown pins
    // the full text of this same line.
    const std::string plain = explain::to_text(*explain_answer("+CEREG: 0,2"));
    // The variants put spaces or tabs before the line, after it, after the colon and around the
    // comma, or leave out the space after the colon. A space inside a number is another matter:
    // "+CSQ: 2 1,99" is among the lines that give nothing.
    for (const char* line :
         {" +CEREG: 0,2", "+CEREG: 0,2 ", "+CEREG:0,2", "+CEREG:  0 , 2\t", "\t+CEREG: 0,2"}) {
        const auto meaning = explain_answer(line);
        ASSERT_TRUE(meaning) << line;
        EXPECT_EQ(explain::to_text(*meaning), plain) << line;
    }
}

TEST(Answers, ALineLongerThanAnyAnswerIsNotRead)
{
    // A URL of the longest the read form carries fits; one more byte of line does not.
    std::string line = "+SHREQ: \"http://";
    // The filler makes the line exactly as long as the limit. The opening is 16 characters and the
    // closing quote, comma and 1 are 3 more, so a limit of 100 would need 81 letters: 16 + 81 + 3
    // = 100. The size on the right is read before anything is appended, so it is still that of the
    // opening alone.
    line += std::string(explain::kLongestAnswer - line.size() - 3, 'a') + "\",1";
    // Guards the sum above: if the opening or the ending is edited without the 3, the test stops
    // here instead of trying a length that is not the boundary.
    ASSERT_EQ(line.size(), explain::kLongestAnswer);
    EXPECT_TRUE(explain_answer(line));
    // The extra byte is a space, which is ignored around a shorter line. Its refusal shows that
    // the limit applies to the line as received, before any trimming.
    EXPECT_FALSE(explain_answer(line + " "));
    // Megabytes give nothing without being looked at.
    EXPECT_FALSE(explain_answer("+CSQ: 21,99" + std::string(4 << 20, ' ')));
    // Here the 4,194,304 extra bytes are digits inside the first field, where trimming could not
    // remove them, while the line before has them as spaces after an answer that is valid by
    // itself.
    EXPECT_FALSE(explain_answer("+CSQ: " + std::string(4 << 20, '1') + ",99"));
}

TEST(Fields, SplitAsTheModuleWritesThem)
{
    // One input holds the different kinds of field: a bare number after a space, a quoted text
    // with a comma in it, a field of nothing but a space, a bare text with an inner space, and an
    // empty pair of quotes.
    const auto f = explain::split_fields(" 1,\"a, b\" , ,x y ,\"\"");
    ASSERT_TRUE(f);
    // Five, not six: the comma between the quotes belongs to the text and does not split it.
    ASSERT_EQ(f->size(), 5u);
    EXPECT_EQ((*f)[0].text, "1");
    // The quotes are taken off and the space inside them is kept. Only the quoted flag still tells
    // such a field from a bare one, which the explanations depend on: "+CSQ: \"21\",99" is refused
    // although its text is a number.
    EXPECT_EQ((*f)[1].text, "a, b");
    EXPECT_TRUE((*f)[1].quoted);
    // A bare field that holds only a space is trimmed to nothing and counts as not given, in
    // contrast to the quoted empty one below.
    EXPECT_TRUE((*f)[2].empty());
    EXPECT_EQ((*f)[3].text, "x y");
    EXPECT_TRUE((*f)[4].quoted);
    EXPECT_FALSE((*f)[4].empty());  // "" is a field given, and empty
    // In turn: a quote never closed, text after a closing quote, a quote inside a bare field, an
    // unclosed quote in a later field, and the control character DEL between quotes. One bad field
    // refuses the whole line, so no partial list comes back.
    for (const char* bad : {"\"a", "\"a\"b", "a\"b", "1,\"2", "\"\x7F\""}) {
        EXPECT_FALSE(explain::split_fields(bad)) << bad;
    }
    // A row of n commas separates n + 1 empty fields, so kMostFields - 1 commas give exactly the
    // largest number allowed, and the one comma more in the next check goes past it.
    EXPECT_TRUE(explain::split_fields(std::string(explain::kMostFields - 1, ',')));
    EXPECT_FALSE(explain::split_fields(std::string(explain::kMostFields, ',')));
}

// Every row: words, a section, a range the right way round, and no value in two rows.
TEST(Tables, EveryRowSaysSomethingAndCitesItsSection)
{
    for (const explain::Table& t : explain::all_tables()) {
        // Adds the table's name to each failure in this pass of the loop. The messages below give
        // only a row's low value, which may occur in several tables.
        SCOPED_TRACE(std::string(t.name));
        EXPECT_FALSE(t.rows.empty());
        for (std::size_t i = 0; i < t.rows.size(); ++i) {
            const explain::Row& row = t.rows[i];
            EXPECT_FALSE(row.words.empty()) << row.low;
            EXPECT_FALSE(row.source.document.empty()) << row.low;
            EXPECT_FALSE(row.source.section.empty()) << row.low;
            // A section of the manual or a standard begins with its number: "3.2.16 AT+CSQ …".
            if (row.source.document.substr(0, 7) != "Android") {
                EXPECT_TRUE(row.source.section.front() >= '1' && row.source.section.front() <= '9')
                    << row.low;
            }
            // Both ends belong to the range, so a row for a single value has low equal to high.
            EXPECT_LE(row.low, row.high);
            // Comparing a row with the ones before it meets each pair once, and the rows need not
            // be sorted for it.
            for (std::size_t j = 0; j < i; ++j) {
                // Two ranges are apart when one begins after the other ends. With inclusive ends,
                // 0 to 2 beside 3 to 4 passes because 3 is greater than 2, whereas 0 to 2 beside 2
                // to 4 fails, as the value 2 would have two meanings.
                EXPECT_TRUE(row.low > t.rows[j].high || row.high < t.rows[j].low)
                    << row.low << " overlaps " << t.rows[j].low;
            }
        }
    }
    for (const explain::NamedTable& t : explain::all_named_tables()) {
        SCOPED_TRACE(std::string(t.name));
        // Declared inside the loop, so a name must be unique within its table but may occur again
        // in another one.
        std::set<std::string_view> names;
        for (const explain::NamedRow& row : t.rows) {
            // insert reports false in second when the name is already there, which is how a
            // duplicate shows.
            EXPECT_TRUE(names.insert(row.name).second) << row.name;
            EXPECT_FALSE(row.words.empty()) << row.name;
            // Stricter than for the numeric tables, which may cite standards too: a named row
            // taken from any other document fails here.
            EXPECT_EQ(row.source.document, explain::kManual) << row.name;
        }
    }
}

// The manual's values for the fields the operator asks about, each read back.
TEST(Tables, EveryValueOfTheManualIsRead)
{
    // All values from 0 to 31 are tried, so a gap between two rows or a wrong step in the scale
    // cannot slip by. The value 99 has no level in dBm and is pinned in kKnown.
    for (int rssi = 0; rssi <= 31; ++rssi) {
        const auto m = explain_answer("+CSQ: " + std::to_string(rssi) + ",99");
        ASSERT_TRUE(m) << rssi;
        // From 2 to 30 the level is 114 - 2 × rssi below zero: 2 gives 110, 21 gives 72 and 30
        // gives 54. The ends need their own words: the formula would give 114 for 0 and 112 for 1
        // instead of 115 and 111, and 31 fits it with 52 but adds "or greater". The escape takes
        // exactly four hex digits, so the digits after it are the number, behind a true minus
        // sign.
        const std::string dbm = rssi == 0    ? "\u2212115 dBm or less"
                                : rssi == 1  ? "\u2212111 dBm"
                                : rssi == 31 ? "\u221252 dBm or greater"
                                             : "\u2212" + std::to_string(114 - 2 * rssi) + " dBm";
        // The strength must be the first fact and begin with this text. The space and bracket at
        // the end of the pattern keep a level with further words after dBm from passing as the
        // plain one.
        EXPECT_EQ(m->facts.front().find("Signal strength: " + dbm + " ("), 0u) << m->facts.front();
    }
    for (const char* cmd : {"+CREG: ", "+CGREG: ", "+CEREG: "}) {
        for (int stat = 0; stat <= 5; ++stat) {
            EXPECT_TRUE(explain_answer(cmd + std::to_string(stat))) << cmd << stat;
            // The two forms differ in the number of fields: a lone state is the unsolicited
            // report, and one after a 0 is the reply to a query. The std::string is needed because
            // two character pointers cannot be added.
            EXPECT_TRUE(explain_answer(cmd + std::string("0,") + std::to_string(stat))) << cmd << stat;
        }
    }
    // Each row is looked up both ways, by its number and by its words, since the module may send
    // either form. A new row is covered without any change here.
    for (const explain::Row& row : explain::table::cme_error) {
        const auto by_code = explain_answer("+CME ERROR: " + std::to_string(row.low));
        const auto by_text = explain_answer("+CME ERROR: " + std::string(row.words));
        ASSERT_TRUE(by_code) << row.low;
        ASSERT_TRUE(by_text) << row.words;
        EXPECT_EQ(by_code->facts.front(), "Error " + std::to_string(row.low) + ": " + std::string(row.words));
        // Only the presence of the code is asked for, not the whole sentence, because one text can
        // belong to several codes: "unknown" is answered with "error 100 or 193", and both rows
        // must find their number in it.
        EXPECT_NE(by_text->facts.front().find(std::to_string(row.low)), std::string::npos) << row.words;
    }
    for (const explain::Row& row : explain::table::http_status) {
        const auto m = explain_answer("+SHREQ: \"GET\"," + std::to_string(row.low) + ",1");
        ASSERT_TRUE(m) << row.low;
        // The status is the second fact, after the method, hence index 1. The comma and space that
        // close the pattern mean that the words must end there and the class of the status
        // follows, as in "404 Not Found, a client error".
        EXPECT_EQ(
            m->facts[1].find("Status: " + std::to_string(row.low) + " " + std::string(row.words) + ", "), 0u)
            << m->facts[1];
    }
}

// The state words of each table, every row, against the manual's own words for each value
// (written here from the manual, not from the tables): each row's fact must hold them, so two
// rows swapped show. A value the manual has no row for gives nothing.
struct StateRow {
    int value;
    // All of them must be found in the one fact, in any order. Words that two rows share need a
    // second one to tell the rows apart: "registered" also occurs in "not registered", so states 1
    // and 5 add "home" and "roaming".
    std::vector<std::string> words;  // each a whole word or phrase, any case
};

struct StateTable {
    const char* answer;  // the line, with {} for the value
    const char* field;   // the field whose fact is checked: "<stat>"
    // Set above the last row on purpose, so that the values past it are shown to give no meaning.
    // With states ending at 5 and a highest value of 10, the values 6 to 10 must all be refused.
    int highest;         // values up to this one are tried
    std::vector<StateRow> rows;
};

// Looks for the phrase at each position, ignoring case, and accepts it only where no letter
// touches either end. So "activated" is not found in "deactivated", where an e stands before it,
// but "connected" is found in "not connected". A swap of those two connection states still shows,
// because the row for 0 asks for "not connected".
bool holds_words(std::string_view text, std::string_view words)
{
    // Changes only A to Z and leaves other bytes alone, so it does not depend on the locale and
    // takes the bytes of UTF-8 text, which std::tolower may not be given as negative char values.
    auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
    auto letter = [&](char ch) { return lower(ch) >= 'a' && lower(ch) <= 'z'; };
    // The bound is written as a sum because the sizes are unsigned: subtracting a phrase longer
    // than the text would wrap to a huge number. As it stands, the loop is not entered and the
    // answer is false.
    for (std::size_t at = 0; at + words.size() <= text.size(); ++at) {
        bool same = true;
        for (std::size_t i = 0; i < words.size() && same; ++i) same = lower(text[at + i]) == lower(words[i]);
        if (!same) continue;
        // The test for position 0 comes first, so the character before the text is never read.
        // Digits, spaces and punctuation count as boundaries, as only letters extend a word.
        const bool starts = at == 0 || !letter(text[at - 1]);
        const bool ends = at + words.size() == text.size() || !letter(text[at + words.size()]);
        // An occurrence inside a longer word does not end the search, since the phrase may still
        // stand by itself further on.
        if (starts && ends) return true;
    }
    return false;
}

// 3.2.14, 6.2.5 and 6.2.7 give the same six states; 6.2.5 and 6.2.7 add "trying to attach" to 2.
const std::vector<StateRow> kCregStates = {
    {0, {"not registered", "not searching"}},
    {1, {"registered", "home"}},
    {2, {"not registered", "searching"}},
    {3, {"denied"}},
    {4, {"unknown"}},
    {5, {"registered", "roaming"}},
};
// Differs from kCregStates only in the row for 2. Both lists are defined before kStateTables,
// which copies them while it is initialised; objects in one file are initialised in the order they
// are written.
const std::vector<StateRow> kPacketStates = {
    {0, {"not registered", "not searching"}},
    {1, {"registered", "home"}},
    {2, {"not registered", "trying to attach", "searching"}},
    {3, {"denied"}},
    {4, {"unknown"}},
    {5, {"registered", "roaming"}},
};

// The values go through complete answer lines and not straight into the tables, so the choice of
// table for each command is tested as well. The fields around the placeholder are fixed to values
// that are accepted, such as the address that +CNACT requires; otherwise a refusal would say
// nothing about the state.
const StateTable kStateTables[] = {
    {"+CREG: 0,{}", "<stat>", 10, kCregStates},
    {"+CREG: {}", "<stat>", 10, kCregStates},  // the unsolicited form
    {"+CGREG: 0,{}", "<stat>", 10, kPacketStates},
    {"+CGREG: {}", "<stat>", 10, kPacketStates},
    {"+CEREG: 0,{}", "<stat>", 10, kPacketStates},
    {"+CEREG: {}", "<stat>", 10, kPacketStates},
    // 7.2.1: 0 Deactived, 1 Actived, 2 In operation.
    {"+CNACT: 0,{},\"0.0.0.0\"",
     "<statusx>",
     9,
     {{0, {"deactivated"}}, {1, {"active"}}, {2, {"in operation"}}}},
    // 6.2.3: 0 Deactivated, 1 Activated.
    {"+CGACT: 1,{}", "<state>", 9, {{0, {"deactivated"}}, {1, {"activated"}}}},
    // 13.2.8: 0 the disconnect state, 1 the connect state.
    {"+SHSTATE: {}", "<status>", 9, {{0, {"not connected"}}, {1, {"connected"}}}},
};

TEST(Tables, EveryStateRowSaysWhatTheManualSays)
{
    for (const StateTable& t : kStateTables) {
        for (int value = 0; value <= t.highest; ++value) {
            std::string line = t.answer;
            // Replaces the two characters of the placeholder, of which each line has exactly one:
            // "+CGACT: 1,{}" with the value 0 becomes "+CGACT: 1,0".
            line.replace(line.find("{}"), 2, std::to_string(value));
            SCOPED_TRACE(line);
            const auto meaning = explain_answer(line);
            const StateRow* row = nullptr;
            for (const StateRow& r : t.rows) {
                if (r.value == value) row = &r;
            }
            // The manual decides which outcome is right: with no row there must be no meaning, and
            // the rest of the pass, which needs both, is skipped.
            if (!row) {
                EXPECT_FALSE(meaning) << "the manual has no row for " << value;
                continue;
            }
            ASSERT_TRUE(meaning);
            // The field's name and both brackets are part of the tag. For "+CREG: 0,0" the facts
            // hold "(<n> 0)" as well as "(<stat> 0)", and only the second is the state; the
            // closing bracket keeps 1 from matching 10.
            const std::string tag = "(" + std::string(t.field) + " " + std::to_string(value) + ")";
            const std::string* fact = nullptr;
            for (const std::string& f : meaning->facts) {
                // Points into the facts of meaning, which lives until the end of this pass, so
                // nothing is copied.
                if (f.find(tag) != std::string::npos) fact = &f;
            }
            // Fatal, because the next line dereferences the pointer, which is still null when no
            // fact carries the tag.
            ASSERT_TRUE(fact) << "no fact ends " << tag;
            for (const std::string& words : row->words) EXPECT_TRUE(holds_words(*fact, words)) << *fact;
        }
    }
}

}  // namespace

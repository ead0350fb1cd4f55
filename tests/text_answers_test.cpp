// The module's answers read into typed values (text/answer_*.h): one table of {line, what it
// reads as} per reader and form, with lines cut short, fields left over and values out of
// range, which read as nothing. What a value means is explain/'s; these only read.

#include "text/answer_clock.h"
#include "text/answer_contexts.h"
#include "text/answer_fields.h"
#include "text/answer_files.h"
#include "text/answer_http.h"
#include "text/answer_registration.h"
#include "text/answer_signal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

using namespace talvero;

namespace {

// A reading, or "-" for nothing, written out so a row's expectation reads at a glance.
template <typename T, typename Fn>
std::string written(const std::optional<T>& value, Fn&& write)
{
    // The writer runs only when the reading holds a value, so the writers below may dereference
    // their argument without a check. A refused line becomes "-", which none of them produces for
    // a value.
    return value ? write(*value) : "-";
}

// Both members are plain pointers, and the rows fill them with string literals, which outlive the
// tests. A line handed over this way ends at its first NUL, so no row can hold one.
struct Row {
    const char* line;
    const char* reads;  // as written() writes it
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Row. Without it a failing row would be printed as the raw bytes of its two pointers instead of
// as the line that was read.
void PrintTo(const Row& r, std::ostream* os)
{
    *os << r.line;
}

// ---- +CREG, +CGREG, +CEREG

std::string write_registration(const text::Registration& r)
{
    using text::LocationSlot;
    // Whatever is neither creg nor cgreg is written as CEREG, so a further prefix would need its
    // own branch here before rows could tell it apart.
    std::string out = r.prefix == text::RegistrationPrefix::creg    ? "CREG"
                      : r.prefix == text::RegistrationPrefix::cgreg ? "CGREG"
                                                                    : "CEREG";
    // A read answer is expected to carry its <n>, which is dereferenced here directly. The form is
    // written out as a word, so a row also fails when the numbers are right but the line was taken
    // for the other form.
    if (r.form == text::RegistrationForm::read_answer) {
        out += " read n=" + std::to_string(*r.n);
    } else {
        out += " urc";
        // No row expects "n?", so a reader that filled n for an unsolicited line would fail its
        // row instead of passing unseen.
        if (r.n) out += " n?";  // never: the unsolicited line has no <n>
    }
    out += " stat=" + std::to_string(r.stat);
    // A line with no location stops after stat, and its layout is left unwritten, so the short
    // rows such as "+CEREG: 0,1" claim nothing about the layout.
    if (r.slots.empty()) return out;
    out += r.layout == text::LocationLayout::manual ? " manual" : " 27.007";
    // The digits are written as they came, beside their value, so both are checked: "2afa" and
    // "2AFA" both give 11002 but keep their own case, and "01" keeps its leading zero. A field
    // that was left empty is "_".
    auto hex = [](const std::optional<text::HexCode>& h) {
        return h ? h->digits + "=" + std::to_string(h->value) : std::string("_");
    };
    auto opt = [](const auto& v) { return v ? std::to_string(*v) : std::string("_"); };
    // The slots are walked in the order the reader listed them, so a row checks the order of the
    // fields as well as their values: the manual's +CEREG has rac before ci, and +CGREG has it
    // after act. An empty field still has its slot and shows as "_", while a field the line lacks
    // has no slot and isn't written.
    for (const LocationSlot slot : r.slots) {
        // There is no default branch, so a slot added to the enumeration without a case here would
        // leave no trace in the text.
        switch (slot) {
        case LocationSlot::area: out += " area:" + hex(r.area); break;
        case LocationSlot::rac: out += " rac:" + hex(r.rac); break;
        case LocationSlot::cell: out += " ci:" + hex(r.cell); break;
        case LocationSlot::act: out += " act:" + opt(r.act); break;
        case LocationSlot::cause_type: out += " cause_type:" + opt(r.cause_type); break;
        case LocationSlot::reject_cause: out += " reject:" + opt(r.reject_cause); break;
        // The timers are written as the plain number their eight bits make, not as a duration:
        // "00100100" is 32 + 4 = 36, and "01000111" is 64 + 4 + 2 + 1 = 71.
        case LocationSlot::active_time: out += " active:" + opt(r.active_time); break;
        case LocationSlot::periodic: out += " periodic:" + opt(r.periodic); break;
        case LocationSlot::ready: out += " ready:" + opt(r.ready); break;
        }
    }
    return out;
}

class Registration : public ::testing::TestWithParam<Row> {};

TEST_P(Registration, ReadsTheFormAndItsFields)
{
    // The whole text is compared at once, so a wrong form, layout, field order or value each fails
    // the row, and the difference shows in one message.
    EXPECT_EQ(written(text::read_registration(GetParam().line), write_registration), GetParam().reads);
}

// The second field tells the forms apart: a number there makes the first field <n>, while a quoted
// area right after the first field makes that one <stat>. So "+CEREG: 2,1,..." is a read answer
// with stat 1, and "+CEREG: 1,"1A2B",..." is unsolicited with stat 1. For +CEREG the manual's
// layout has one field more than 27.007's, the rac; even with the location left empty, "2,1,,,,7"
// has six fields and so reads as the manual's. The hex fields are bounded by their length: five
// digits of area, three of rac or nine of cell are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, Registration,
    ::testing::Values(
        // The read answer, <n>,<stat>, and the unsolicited line, <stat>.
        Row{"+CEREG: 0,1", "CEREG read n=0 stat=1"}, Row{"+CEREG: 0,2", "CEREG read n=0 stat=2"},
        Row{"+CEREG: 1", "CEREG urc stat=1"}, Row{"+CEREG: 5", "CEREG urc stat=5"},
        Row{"+CGREG: 1,1", "CGREG read n=1 stat=1"}, Row{"+CGREG: 2", "CGREG urc stat=2"},
        Row{"+CREG: 0,2", "CREG read n=0 stat=2"}, Row{"+CREG: 0", "CREG urc stat=0"},
        // n=2, the location, as the manual gives it: +CEREG with a <rac> before the cell.
        Row{"+CEREG: 2,1,\"1A2B\",\"01\",\"0314F30E\",7",
            "CEREG read n=2 stat=1 manual area:1A2B=6699 rac:01=1 ci:0314F30E=51704590 act:7"},
        Row{"+CEREG: 1,\"1A2B\",\"01\",\"0314F30E\",9",
            "CEREG urc stat=1 manual area:1A2B=6699 rac:01=1 ci:0314F30E=51704590 act:9"},
        // ... and as 3GPP TS 27.007 gives it, without.
        Row{"+CEREG: 2,5,\"2afa\",\"0314F30E\",9",
            "CEREG read n=2 stat=5 27.007 area:2afa=11002 ci:0314F30E=51704590 act:9"},
        Row{"+CEREG: 5,\"2AFA\",\"0314F30E\",9",
            "CEREG urc stat=5 27.007 area:2AFA=11002 ci:0314F30E=51704590 act:9"},
        // n=3 (27.007): the reject cause after the location.
        Row{"+CEREG: 3,3,\"2AFA\",\"0314F30E\",9,0,15",
            "CEREG read n=3 stat=3 27.007 area:2AFA=11002 ci:0314F30E=51704590 act:9 cause_type:0 reject:15"},
        Row{"+CEREG: 3,\"2AFA\",\"0314F30E\",9,0,15",
            "CEREG urc stat=3 27.007 area:2AFA=11002 ci:0314F30E=51704590 act:9 cause_type:0 reject:15"},
        // n=4: the power saving timers, the manual's two empty fields before them.
        Row{"+CEREG: 4,1,\"2AFA\",\"01\",\"0314F30E\",9,,,\"00100100\",\"01000111\"",
            "CEREG read n=4 stat=1 manual area:2AFA=11002 rac:01=1 ci:0314F30E=51704590 act:9 cause_type:_ "
            "reject:_ "
            "active:36 periodic:71"},
        Row{"+CEREG: 4,1,\"2AFA\",\"0314F30E\",9,,,\"00100100\",\"01000111\"",
            "CEREG read n=4 stat=1 27.007 area:2AFA=11002 ci:0314F30E=51704590 act:9 cause_type:_ reject:_ "
            "active:36 "
            "periodic:71"},
        Row{"+CEREG: 1,\"2AFA\",\"0314F30E\",9,,,\"00100100\",\"01000111\"",
            "CEREG urc stat=1 27.007 area:2AFA=11002 ci:0314F30E=51704590 act:9 cause_type:_ reject:_ "
            "active:36 "
            "periodic:71"},
        // n=5 (27.007): the causes and the timers.
        Row{"+CEREG: 5,1,\"2AFA\",\"0314F30E\",9,0,15,\"00100100\",\"01000111\"",
            "CEREG read n=5 stat=1 27.007 area:2AFA=11002 ci:0314F30E=51704590 act:9 cause_type:0 reject:15 "
            "active:36 "
            "periodic:71"},
        // +CEREG's fields may be left empty ([<tac>]); the timers of any answer may.
        Row{"+CEREG: 2,1,,,,7", "CEREG read n=2 stat=1 manual area:_ rac:_ ci:_ act:7"},
        Row{"+CEREG: 4,1,\"2AFA\",\"0314F30E\",9,,,,",
            "CEREG read n=4 stat=1 27.007 area:2AFA=11002 "
            "ci:0314F30E=51704590 act:9 cause_type:_ reject:_ active:_ periodic:_"},
        // +CREG and +CGREG: the manual's example, n=2 and n=4.
        Row{"+CREG: 1,\"1816\",\"550C\",0", "CREG urc stat=1 manual area:1816=6166 ci:550C=21772 act:0"},
        Row{"+CREG: 2,1,\"1816\",\"550C\",0",
            "CREG read n=2 stat=1 manual area:1816=6166 ci:550C=21772 act:0"},
        Row{"+CGREG: 2,5,\"00C3\",\"0140589A\",7,\"0A\"",
            "CGREG read n=2 stat=5 manual area:00C3=195 ci:0140589A=20994202 act:7 rac:0A=10"},
        Row{"+CGREG: 1,\"00C3\",\"0140589A\",7,\"0A\"",
            "CGREG urc stat=1 manual area:00C3=195 ci:0140589A=20994202 act:7 rac:0A=10"},
        Row{"+CGREG: 4,1,\"00C3\",\"0140589A\",7,\"0A\",\"00100100\",\"01000111\",\"01000011\"",
            "CGREG read n=4 stat=1 manual area:00C3=195 ci:0140589A=20994202 act:7 rac:0A=10 active:36 "
            "periodic:71 "
            "ready:67"},
        // Spaces and tabs around the fields.
        Row{"+CEREG:0,1", "CEREG read n=0 stat=1"}, Row{"+CEREG:  0 , 1\t", "CEREG read n=0 stat=1"},
        // Cut short.
        Row{"+CEREG:", "-"}, Row{"+CEREG: 0,", "-"}, Row{"+CEREG: 2,1,\"1A2B\"", "-"},
        Row{"+CEREG: 2,1,\"1A2B\",\"01\"", "-"}, Row{"+CEREG: 2,1,\"1A2B", "-"},
        Row{"+CREG: 2,1,\"1816\",\"550C\"", "-"},
        // Fields left over.
        Row{"+CEREG: 0,1,2", "-"}, Row{"+CEREG: 2,1,\"1A2B\",\"01\",\"0314F30E\",7,1", "-"},
        Row{"+CREG: 2,1,\"1816\",\"550C\",0,7", "-"},
        Row{"+CGREG: 2,1,\"00C3\",\"0140589A\",7,\"0A\",1", "-"},
        // Empty where the manual allows none (+CREG, +CGREG).
        Row{"+CREG: 2,1,,\"550C\",0", "-"}, Row{"+CGREG: 2,1,\"00C3\",\"0140589A\",,\"0A\"", "-"},
        // Out of range or malformed.
        Row{"+CEREG: 100,1", "-"}, Row{"+CEREG: 0,100", "-"}, Row{"+CEREG: x,2", "-"},
        Row{"+CEREG: 2,1,\"12345\",\"01\",\"0314F30E\",7", "-"},
        Row{"+CEREG: 2,1,\"1A2B\",\"012\",\"0314F30E\",7", "-"},
        Row{"+CEREG: 2,1,\"1A2B\",\"01\",\"10314F30E\",7", "-"},
        Row{"+CEREG: 2,1,\"XYZ\",\"01\",\"0314F30E\",7", "-"},
        Row{"+CEREG: 2,1,1A2B,\"01\",\"0314F30E\",7", "-"},
        Row{"+CEREG: 2,1,\"1A2B\",\"01\",\"0314F30E\",100", "-"},
        Row{"+CEREG: 3,1,\"2AFA\",\"0314F30E\",9,0,256", "-"},
        Row{"+CEREG: 4,1,\"2AFA\",\"0314F30E\",9,,,\"0010010\",\"01000111\"", "-"},
        Row{"+CEREG: 4,1,\"2AFA\",\"0314F30E\",9,,,\"00100102\",\"01000111\"", "-"},
        Row{"+CEREG: 4,1,\"2AFA\",\"0314F30E\",9,,,00100100,\"01000111\"", "-"},
        // Not these answers: another prefix, a blank before it, the test form, lower case.
        Row{" +CEREG: 0,1", "-"}, Row{"+CEREG 0,1", "-"}, Row{"+cereg: 0,1", "-"},
        Row{"+CEREG: (0-2,4)", "-"}, Row{"AT+CEREG?", "-"}, Row{"+CSQ: 21,99", "-"}, Row{"", "-"}));

// ---- +CCLK

std::string write_clock(const text::Cclk& c)
{
    // The fields are padded to fixed widths, so a date and time in range takes 19 characters and
    // fits the buffer with its terminator.
    auto dt = [](const text::DateTime& t) {
        char out[32];
        std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
        return std::string(out);
    };
    // The year appears twice, as the two digits sent and as the full year worked out from them,
    // and the time twice, local and UTC. A mistake in the century or in the zone's sign therefore
    // shows in its own part of the text.
    return dt(c.local) + " yy=" + std::to_string(c.two_digit_year) + " zone=" + std::to_string(c.zone) +
           " utc=" + dt(c.utc);
}

class Clock : public ::testing::TestWithParam<Row> {};

TEST_P(Clock, ReadsTheDateTimeAndZone)
{
    EXPECT_EQ(written(text::read_cclk(GetParam().line), write_clock), GetParam().reads);
}

// The zone counts quarters of an hour, and UTC is the local time less the zone: +32 is 8 hours, so
// 12:00:04 becomes 04:00:04, and -04 is one hour behind, so 23:00 on 31 December becomes midnight
// of the next year. 96 quarters move the time by a whole day, and 97 is refused. The year 68 reads
// as 2068 and 69 as 1969. Dates are checked against the calendar, so 29 February is refused for
// 2018, and the zone needs its sign and exactly two digits.
INSTANTIATE_TEST_SUITE_P(
    Table, Clock,
    ::testing::Values(
        // The manual's examples (3.2.20): never set since power-up, then set.
        Row{"+CCLK: \"80/01/06,00:37:28+00\"", "1980-01-06 00:37:28 yy=80 zone=0 utc=1980-01-06 00:37:28"},
        Row{"+CCLK: \"18/07/09,12:00:04+32\"", "2018-07-09 12:00:04 yy=18 zone=32 utc=2018-07-09 04:00:04"},
        // The manual's words: 6th of May 2010, 00:01:52 GMT+2 hours.
        Row{"+CCLK: \"10/05/06,00:01:52+08\"", "2010-05-06 00:01:52 yy=10 zone=8 utc=2010-05-05 22:01:52"},
        // West of Greenwich, across the year's end, into a leap day.
        Row{"+CCLK: \"24/12/31,23:00:00-04\"", "2024-12-31 23:00:00 yy=24 zone=-4 utc=2025-01-01 00:00:00"},
        Row{"+CCLK: \"24/03/01,01:30:00+08\"", "2024-03-01 01:30:00 yy=24 zone=8 utc=2024-02-29 23:30:00"},
        // The zone's ends, and the years either side of POSIX's %y split.
        Row{"+CCLK: \"25/06/14,12:00:00+96\"", "2025-06-14 12:00:00 yy=25 zone=96 utc=2025-06-13 12:00:00"},
        Row{"+CCLK: \"25/06/14,12:00:00-96\"", "2025-06-14 12:00:00 yy=25 zone=-96 utc=2025-06-15 12:00:00"},
        Row{"+CCLK: \"68/01/01,00:00:00+00\"", "2068-01-01 00:00:00 yy=68 zone=0 utc=2068-01-01 00:00:00"},
        Row{"+CCLK: \"69/01/01,00:00:00+00\"", "1969-01-01 00:00:00 yy=69 zone=0 utc=1969-01-01 00:00:00"},
        Row{"+CCLK:\t\"18/07/09,12:00:04+32\" ", "2018-07-09 12:00:04 yy=18 zone=32 utc=2018-07-09 04:00:04"},
        // Cut short, left over, out of range, malformed.
        Row{"+CCLK:", "-"}, Row{"+CCLK: \"18/07/09,12:00", "-"}, Row{"+CCLK: \"18/07/09,12:00:00\"", "-"},
        Row{"+CCLK: \"18/07/09,12:00:04+8\"", "-"}, Row{"+CCLK: \"18/07/09,12:00:04+032\"", "-"},
        Row{"+CCLK: \"18/07/09,12:00:04+32\",1", "-"}, Row{"+CCLK: \"18/07/09,12:00:04+32\"x", "-"},
        Row{"+CCLK: \"18/07/09,12:00:04+97\"", "-"}, Row{"+CCLK: \"18/07/09,12:00:04-97\"", "-"},
        Row{"+CCLK: \"18/13/09,12:00:04+32\"", "-"}, Row{"+CCLK: \"18/02/29,12:00:04+32\"", "-"},
        Row{"+CCLK: \"18/07/00,12:00:04+32\"", "-"}, Row{"+CCLK: \"18/07/09,24:00:00+32\"", "-"},
        Row{"+CCLK: \"18/07/09,12:60:00+32\"", "-"}, Row{"+CCLK: \"18/07/09,12:00:60+32\"", "-"},
        Row{"+CCLK: 18/07/09,12:00:04+32", "-"}, Row{"+CCLK: \"18-07-09,12:00:04+32\"", "-"},
        Row{"+CCLK: \"18/07/09 12:00:04+32\"", "-"}, Row{"+CCLK: \"1a/07/09,12:00:04+32\"", "-"},
        Row{"+CCLK: \"18/07/09,12:00:04*32\"", "-"}, Row{" +CCLK: \"18/07/09,12:00:04+32\"", "-"}));

// ---- +CFSGFIS, +SHREAD, +SHREQ

std::string write_count(std::uint64_t n)
{
    // The count is 64 bits wide since the largest size in the rows, 2147483648, is already one
    // more than a signed 32-bit integer holds.
    return std::to_string(n);
}

class FileSize : public ::testing::TestWithParam<Row> {};

TEST_P(FileSize, ReadsTheSize)
{
    EXPECT_EQ(written(text::read_cfsgfis(GetParam().line), write_count), GetParam().reads);
}

// The limit, 2 to the power 31, is itself accepted and the next number is refused. The 23-digit
// row is there for overflow: it must read as nothing and not wrap round to a small size. A leading
// zero is dropped and does not mean octal, so "0100" is 100, while a sign of either kind is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Table, FileSize,
    ::testing::Values(Row{"+CFSGFIS: 100", "100"}, Row{"+CFSGFIS: 0", "0"}, Row{"+CFSGFIS:10240", "10240"},
                      Row{"+CFSGFIS: 0100 ", "100"}, Row{"+CFSGFIS: 2147483648", "2147483648"},
                      Row{"+CFSGFIS: 2147483649", "-"}, Row{"+CFSGFIS: 99999999999999999999999", "-"},
                      Row{"+CFSGFIS: -1", "-"}, Row{"+CFSGFIS: +1", "-"}, Row{"+CFSGFIS:", "-"},
                      Row{"+CFSGFIS: 1,2", "-"}, Row{"+CFSGFIS: \"100\"", "-"}, Row{"+CFSGFIS: 1 00", "-"},
                      Row{"+CFSGFIS: (0-3),230", "-"}, Row{"CFSGFIS: 100", "-"}));

TEST(Shread, SpacesOnlyWhereTheDataTakerAsks)
{
    // An optional equals a plain number only when it holds one, so this comparison also checks
    // that the line was read at all.
    EXPECT_EQ(text::read_shread("+SHREAD: 15"), 15u);
    EXPECT_EQ(text::read_shread("+SHREAD:15"), 15u);
    EXPECT_EQ(text::read_shread("+SHREAD: 2147483648"), 2147483648u);
    EXPECT_EQ(text::read_shread("+SHREAD: 15\t"), 15u);
    // The same line as just above, with only the rule for blanks changed: the tab after the number
    // is now a stray character and spoils the whole line.
    EXPECT_EQ(text::read_shread("+SHREAD: 15\t", text::Blanks::spaces), std::nullopt);
    EXPECT_EQ(text::read_shread("+SHREAD: 15 ", text::Blanks::spaces), 15u);
    for (const char* bad : {"+SHREAD:", "+SHREAD: 2147483649", "+SHREAD: 1x", "+SHREAD: 5,5",
                            "+SHREAD: \"5\"", "+SHREAD: (0-307200),(1-307200)"}) {
        // An EXPECT lets the loop go on after a failure, so each bad line is tried, and the
        // streamed text says which one was accepted.
        EXPECT_EQ(text::read_shread(bad), std::nullopt) << bad;
    }
}

std::string write_result(const text::ShreqResult& r)
{
    // The method is written as the reader returned it, so the row with "get" shows that its case
    // isn't changed.
    return r.method + " " + std::to_string(r.status) + " " + std::to_string(r.length);
}

class ShreqResult : public ::testing::TestWithParam<Row> {};

TEST_P(ShreqResult, ReadsTheRequestsResult)
{
    EXPECT_EQ(written(text::read_shreq_result(GetParam().line), write_result), GetParam().reads);
}

// The method must be quoted and made of letters, which is why "G-T" is refused. The last row is
// the request set's form, which shares the +SHREQ: prefix but has a URL and one number, and must
// not pass for a result. A leading zero in the status is refused, unlike in a size: "0200" reads
// as nothing. The length has the same inclusive limit as a file's size.
INSTANTIATE_TEST_SUITE_P(Table, ShreqResult,
                         ::testing::Values(Row{"+SHREQ: \"GET\",200,387", "GET 200 387"},
                                           Row{"+SHREQ: \"POST\",400,800", "POST 400 800"},
                                           Row{"+SHREQ:\"get\" , 301 ,\t8", "get 301 8"},
                                           Row{"+SHREQ: \"GET\",601,0", "GET 601 0"},
                                           Row{"+SHREQ: \"GET\",200,2147483648", "GET 200 2147483648"},
                                           Row{"+SHREQ: \"GET\",0200,2", "-"},
                                           Row{"+SHREQ: \"GET\",200,2147483649", "-"},
                                           Row{"+SHREQ: \"GET\",200", "-"},
                                           Row{"+SHREQ: \"GET\",200,15,3", "-"},
                                           Row{"+SHREQ: GET,200,15", "-"}, Row{"+SHREQ: \"G-T\",200,15", "-"},
                                           Row{"+SHREQ: \"http://x\",1", "-"}));

TEST(ShreqSet, ReadsTheRequestSet)
{
    // The parentheses round the expected value are needed: the preprocessor doesn't treat braces
    // as grouping, so the comma inside them would otherwise split the macro's arguments.
    EXPECT_EQ(text::read_shreq_set("+SHREQ: \"http://example.com\",1"),
              (text::ShreqSet{"http://example.com", 1}));
    // An empty URL field is a reading with an empty string, not a refusal, whereas a URL without
    // quotes is refused below.
    EXPECT_EQ(text::read_shreq_set("+SHREQ: ,0"), (text::ShreqSet{"", 0}));
    for (const char* bad :
         {"+SHREQ: \"http://x\",6", "+SHREQ: http://x,1", "+SHREQ: 512,(1-5)", "+SHREQ: \"x\""}) {
        EXPECT_EQ(text::read_shreq_set(bad), std::nullopt) << bad;
    }
}

// ---- +CSQ: the tooltip's rules and the signal poll's

TEST(Csq, TheStrictAndTheLenientRules)
{
    using text::Csq;
    using text::CsqRules;
    EXPECT_EQ(text::read_csq("+CSQ: 21,99"), (Csq{21, 99}));
    EXPECT_EQ(text::read_csq("+CSQ: 21,99", CsqRules::lenient), (Csq{21, 99}));
    // Each line has an expectation for either set of rules, and std::nullopt means that those
    // rules refuse it.
    struct Case {
        const char* line;
        std::optional<Csq> strict, lenient;
    };
    // The lenient rules take a sign, leading zeros, values past two digits and a no-break space at
    // the end, so "+007" is 7 and "-5" stays negative. They don't relax the shape of the answer: a
    // missing or extra field, a quoted number, a blank before the prefix or a number too large to
    // hold is refused by both.
    const Case cases[] = {
        {"+CSQ:0,3", Csq{0, 3}, Csq{0, 3}},
        {"+CSQ: +007,99", std::nullopt, Csq{7, 99}},
        {"+CSQ: -5,99", std::nullopt, Csq{-5, 99}},
        {"+CSQ: 100,99", std::nullopt, Csq{100, 99}},
        {"+CSQ: 21,99\xC2\xA0", std::nullopt, Csq{21, 99}},  // a no-break space after the field
        {"+CSQ: 21 ,\t99", Csq{21, 99}, Csq{21, 99}},
        {"+CSQ: 99999999999999999999,99", std::nullopt, std::nullopt},
        {"+CSQ: 21", std::nullopt, std::nullopt},
        {"+CSQ: 21,", std::nullopt, std::nullopt},
        {"+CSQ: 21,99,5", std::nullopt, std::nullopt},
        {"+CSQ: \"21\",99", std::nullopt, std::nullopt},
        {"+CSQ: (0-31,99),(0-7,99)", std::nullopt, std::nullopt},
        {" +CSQ: 21,99", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Called without a second argument the reader is strict, so this line also pins down the
        // default.
        EXPECT_EQ(text::read_csq(c.line), c.strict) << c.line;
        EXPECT_EQ(text::read_csq(c.line, CsqRules::lenient), c.lenient) << c.line;
    }
}

// ---- +CGACT, +CNACT, +APP PDP

TEST(Contexts, ReadEachAnswer)
{
    using text::Cgact;
    EXPECT_EQ(text::read_cgact("+CGACT: 1,1"), (Cgact{1, 1}));
    EXPECT_EQ(text::read_cgact("+CGACT: 15,0"), (Cgact{15, 0}));
    // The first two lines lie just outside the range of contexts, whose ends 1 and 15 are accepted
    // above. The third has a state other than 0 or 1.
    for (const char* bad :
         {"+CGACT: 0,1", "+CGACT: 16,1", "+CGACT: 1,2", "+CGACT: 1", "+CGACT: 1,1,1", "+CGACT: (0,1)"})
        EXPECT_EQ(text::read_cgact(bad), std::nullopt) << bad;

    using text::Cnact;
    using text::CnactReading;
    EXPECT_EQ(text::read_cnact("+CNACT: 0,1,\"10.52.204.103\""), (Cnact{0, 1, "10.52.204.103"}));
    EXPECT_EQ(text::read_cnact("+CNACT: 3,0,\"0.0.0.0\""), (Cnact{3, 0, "0.0.0.0"}));
    for (const char* bad : {"+CNACT: 0,1", "+CNACT: 4,1,\"10.0.0.1\"", "+CNACT: 0,3,\"10.0.0.1\"",
                            "+CNACT: 0,1,\"10.0.0.256\"", "+CNACT: 0,1,10.0.0.1", "+CNACT: (0-3),(0-2)"})
        EXPECT_EQ(text::read_cnact(bad), std::nullopt) << bad;
    // The HTTP sequence's reading: the two fields as written, whatever follows their comma.
    EXPECT_EQ(text::read_cnact("+CNACT: 0,1", CnactReading::context_and_status), (Cnact{0, 1, std::nullopt}));
    // The quote is never closed, which would spoil a line split into fields. This reading stops at
    // the comma after the status, so it still succeeds and leaves the address unset.
    EXPECT_EQ(text::read_cnact("+CNACT: 0,1,\"x", CnactReading::context_and_status),
              (Cnact{0, 1, std::nullopt}));
    // In exchange, the two fields must be written exactly: one space after the colon, none after
    // the comma, and a single digit each. "0,10" is refused because the status digit must be
    // followed by a comma or the end of the line.
    for (const char* bad :
         {"+CNACT:0,1", "+CNACT: 00,1", "+CNACT: 0,10", "+CNACT: 0, 1", "+CNACT: 4,1", "+CNACT: 0,3"})
        EXPECT_EQ(text::read_cnact(bad, CnactReading::context_and_status), std::nullopt) << bad;

    using text::AppPdp;
    using text::Spacing;
    EXPECT_EQ(text::read_app_pdp("+APP PDP: 0,ACTIVE"), (AppPdp{0, true}));
    // "DEACTIVE" ends in "ACTIVE", so the word has to be compared whole; a search for "ACTIVE"
    // would report this context as active.
    EXPECT_EQ(text::read_app_pdp("+APP PDP: 1,DEACTIVE"), (AppPdp{1, false}));
    EXPECT_EQ(text::read_app_pdp("+APP PDP:0 , ACTIVE"), (AppPdp{0, true}));
    // The line just read with blanks allowed is refused here, so the two settings really differ.
    // The as_written one also refuses "00" for the context.
    EXPECT_EQ(text::read_app_pdp("+APP PDP:0 , ACTIVE", Spacing::as_written), std::nullopt);
    EXPECT_EQ(text::read_app_pdp("+APP PDP: 00,ACTIVE", Spacing::as_written), std::nullopt);
    EXPECT_EQ(text::read_app_pdp("+APP PDP: 0,DEACTIVE", Spacing::as_written), (AppPdp{0, false}));
    for (const char* bad : {"+APP PDP: 4,ACTIVE", "+APP PDP: 0,active", "+APP PDP: 0,\"ACTIVE\"",
                            "+APP PDP: ACTIVE", "+APP PDP: 0"})
        EXPECT_EQ(text::read_app_pdp(bad), std::nullopt) << bad;
}

// ---- the splitter itself

TEST(Fields, BlanksAreSpacesAndTabsOrSpacesOnly)
{
    // Blanks round a field are dropped and so are the quotes. The comma at the end opens one more
    // field, which holds only a tab and so counts as empty: three fields, not two.
    const auto f = text::split_fields(" 1\t, \"a\" ,\t");
    // These two are ASSERTs because the lines after them dereference the result and index it up to
    // 2; going on after a failure would be undefined behaviour.
    ASSERT_TRUE(f);
    ASSERT_EQ(f->size(), 3u);
    EXPECT_EQ((*f)[0].text, "1");
    EXPECT_EQ((*f)[1].text, "a");
    EXPECT_TRUE((*f)[2].empty());
    // With spaces only, a tab outside quotes makes the split fail as a whole; it isn't kept as
    // part of the field.
    EXPECT_FALSE(text::split_fields(" 1\t,2", text::Blanks::spaces));
    EXPECT_TRUE(text::split_fields(" 1 ,2 ", text::Blanks::spaces));
    // The limit applies to the value and not to the number of digits, so thirteen digits that make
    // 15 pass a limit of 100.
    EXPECT_EQ(text::count(text::Field{"0000000000015"}, 100), 15u);
    EXPECT_EQ(text::count(text::Field{"101"}, 100), std::nullopt);
    // The remainder keeps its leading blank, so dropping it is left to whoever splits the fields.
    // The prefix must stand at the very start of the line.
    EXPECT_EQ(text::after_prefix("+CSQ: 1", "+CSQ:"), " 1");
    EXPECT_EQ(text::after_prefix(" +CSQ: 1", "+CSQ:"), std::nullopt);
}

}  // namespace

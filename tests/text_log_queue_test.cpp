// The log's queue (no Qt, no threads): received text that comes in pieces becomes one RX
// line per line on the wire, each stamped with the time its first bytes came, and a line
// still open holds back every line logged after it.

#include "text/log_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace talvero;
using text::LogKind;

namespace {

// A clock that counts its calls in the seconds field, so that each line shows which call
// stamped it.
struct CountingClock {
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    std::tm operator()() const
    {
        std::tm t{};
        t.tm_sec = (*calls)++;
        return t;
    }
};

std::vector<std::string> take_texts(text::LogQueue& q)
{
    std::vector<text::LogEntry> entries;
    q.take(entries, 1000);
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(std::string(text::kind_name(e.kind)) + " " + e.text);
    return out;
}

struct PiecesCase {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> ready;  // what can be taken after the last piece
    bool open;                       // a line waits for the rest
};

class Pieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(Pieces, MakeOneLinePerLineOnTheWire)
{
    const auto& c = GetParam();
    text::LogQueue q;
    for (const auto& p : c.pieces) q.received(p);
    EXPECT_EQ(take_texts(q), c.ready);
    EXPECT_EQ(q.line_open(), c.open);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Pieces,
    ::testing::Values(PiecesCase{"answer_whole", {"\r\nOK\r\n"}, {"RX ", "RX OK"}, false},
                      PiecesCase{"split_O_K", {"\r\nO", "K\r\n"}, {"RX ", "RX OK"}, false},
                      PiecesCase{"line_not_yet_ended", {"\r\n+CSQ: 1"}, {"RX "}, true},
                      PiecesCase{"cr_then_lf_in_the_next_piece",
                                 {"\r\nOK\r", "\n\r\n+X\r\n"},
                                 {"RX ", "RX OK", "RX ", "RX +X"},
                                 false},
                      PiecesCase{"cr_alone_then_text", {"a\r", "b\n"}, {"RX a", "RX b"}, false},
                      PiecesCase{"two_crlf", {"\r\n", "\r\n"}, {"RX ", "RX "}, false},
                      PiecesCase{"echo_and_answer", {"AT\r", "\r\nOK\r\n"}, {"RX AT", "RX ", "RX OK"}, false},
                      PiecesCase{"other_breaks",
                                 {"a\vb\fc\x1c"
                                  "d\xC2\x85"
                                  "e\xE2\x80\xA8"
                                  "f\n"},
                                 {"RX a", "RX b", "RX c", "RX d", "RX e", "RX f"},
                                 false},
                      PiecesCase{"empty_piece", {"", "x\n"}, {"RX x"}, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(LogQueue, AnOpenLineHoldsBackWhatIsLoggedAfterItUntilItEnds)
{
    text::LogQueue q;
    q.push(LogKind::Tx, "AT+CSQ");
    q.received("\r\n+CSQ: 15,99\r\n\r\nO");
    q.push(LogKind::Info, "'AT+CSQ' \u2192 OK (attempt 1)");  // decided before the line's end
    EXPECT_EQ(take_texts(q), (std::vector<std::string>{"TX AT+CSQ", "RX ", "RX +CSQ: 15,99", "RX "}));
    EXPECT_TRUE(take_texts(q).empty());
    q.received("K\r\n");
    EXPECT_EQ(take_texts(q), (std::vector<std::string>{"RX OK", "INFO '"
                                                                "AT+CSQ' \u2192 OK (attempt 1)"}));
}

TEST(LogQueue, AClosedLineIsLoggedAsItStandsAndTheRestBeginsALineOfItsOwn)
{
    text::LogQueue q;
    q.received("+CSQ: 1");
    q.push(LogKind::Info, "later");
    q.close_line();
    q.received("5,99\r\n");
    EXPECT_EQ(take_texts(q), (std::vector<std::string>{"RX +CSQ: 1", "INFO later", "RX 5,99"}));
}

TEST(LogQueue, EachLineCarriesTheTimeItsFirstBytesCame)
{
    CountingClock clock;
    text::LogQueue q(clock);
    q.received("\r\n+SH");             // stamp 0: the empty line, and the open one
    q.push(LogKind::Info, "between");  // 1
    q.received("REQ: 1\r\n\r\nOK");    // 2: the open line keeps 0; the empty line and OK get 2
    q.received("\r\n");                // 3
    std::vector<text::LogEntry> entries;
    q.take(entries, 100);
    std::vector<std::pair<std::string, int>> got;
    for (const auto& e : entries) got.emplace_back(e.text, e.stamp.tm_sec);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                       {"", 0}, {"+SHREQ: 1", 0}, {"between", 1}, {"", 2}, {"OK", 2}}));
}

TEST(LogQueue, ALineLongerThanTheLongestIsCutBetweenCharacters)
{
    text::LogQueue q;
    const std::size_t n = text::LogQueue::kLongestLine;
    // "é" (two bytes) straddles the limit: the cut goes before it.
    const std::string long_line = std::string(n - 1, 'a') + "\xC3\xA9" + std::string(10, 'b');
    q.received(long_line.substr(0, 600));
    q.received(long_line.substr(600) + "\r\n");
    const auto lines = take_texts(q);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "RX " + std::string(n - 1, 'a'));
    EXPECT_EQ(lines[1], "RX \xC3\xA9" + std::string(10, 'b'));
}

TEST(LogQueue, TheTakerIsToldOnceUntilItHasTakenAllAndNothingIsKeptOnceClosed)
{
    text::LogQueue q;
    int told = 0;
    q.set_ready([&] { ++told; });
    q.received("\r\n+CS");  // the empty line is ready
    q.push(LogKind::Info, "a");
    q.received("Q: 1\r\n");
    EXPECT_EQ(told, 1);
    std::vector<text::LogEntry> some;
    EXPECT_EQ(q.take(some, 2), 2u);
    q.push(LogKind::Info, "b");
    EXPECT_EQ(told, 1);      // still being taken: no second call
    EXPECT_TRUE(q.rearm());  // and more is ready
    EXPECT_EQ(take_texts(q), (std::vector<std::string>{"INFO a", "INFO b"}));
    EXPECT_FALSE(q.rearm());
    q.push(LogKind::Info, "c");
    EXPECT_EQ(told, 2);
    q.close();
    q.push(LogKind::Info, "d");
    q.received("more\r\n");
    EXPECT_TRUE(take_texts(q).empty());
    EXPECT_EQ(told, 2);
}

TEST(LogQueue, TakeGivesAtMostWhatIsAskedAndKeepsTheRestInOrder)
{
    text::LogQueue q;
    for (int i = 0; i < 5; ++i) q.push(LogKind::Info, std::to_string(i));
    std::vector<text::LogEntry> first;
    EXPECT_EQ(q.take(first, 3), 3u);
    EXPECT_EQ(take_texts(q), (std::vector<std::string>{"INFO 3", "INFO 4"}));
}

}  // namespace

// Decoding the line's bytes: UTF-8, each ill-formed maximal subpart one U+FFFD, a character
// split across reads completed by the next.

#include "text/utf8.h"

#include <gtest/gtest.h>

using namespace talvero;

namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// The bytes and the text are std::string and not char pointers, so that a case can hold a NUL.
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string text;
};

class DecodeWhole : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeWhole, ReplacesEachMaximalSubpart)
{
    const auto& c = GetParam();
    EXPECT_EQ(text::decode_utf8(c.bytes), c.text);
    // Fed to a connection's decoder in one chunk and then ended, the result is the same.
    text::Utf8Decoder d;
    std::string streamed = d.decode(c.bytes);
    // Without finish() a cut sequence at the end would still be held back: "OK\xF0\x9F\x93" gives
    // only "OK" from decode(), and its replacement comes here.
    streamed += d.finish();
    EXPECT_EQ(streamed, c.text);
}

// A start that could still have become a character is replaced as one unit, so E2 82 before "A"
// gives one U+FFFD. ED allows only 80 to 9F after it, so ED A0 80 breaks at once and each byte
// gets its own. The literal before "A" is split because a hex escape would take the A as another
// digit.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeWhole,
    ::testing::Values(DecodeCase{"ascii", "AT\r\r\nOK\r\n", "AT\r\r\nOK\r\n"},
                      DecodeCase{"two_byte", "\xC3\xA9", "\xC3\xA9"},
                      DecodeCase{"four_byte", "\xF0\x9F\x93\xB6", "\xF0\x9F\x93\xB6"},
                      DecodeCase{"overlong_c0_af_gives_two", "\xC0\xAF", R + R},
                      DecodeCase{"three_byte_cut_after_second_then_ascii",
                                 "\xE2\x82"
                                 "A",
                                 R + "A"},
                      DecodeCase{"lone_continuation", "\x80", R},
                      DecodeCase{"surrogate_ed_a0_80_gives_three", "\xED\xA0\x80", R + R + R},
                      DecodeCase{"f5_is_never_a_lead", "\xF5\x80", R + R},
                      DecodeCase{"e0_needs_a0_or_more", "\xE0\x80\x80", R + R + R},
                      DecodeCase{"f4_above_10ffff", "\xF4\x90\x80\x80", R + R + R + R},
                      DecodeCase{"truncated_four_byte_at_end", "OK\xF0\x9F\x93", "OK" + R},
                      DecodeCase{"nul_is_kept", std::string("A\0B", 3), std::string("A\0B", 3)}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Utf8Decoder, CharacterSplitAcrossReadsArrivesWhole)
{
    const std::string euro = "\xE2\x82\xAC";
    // The euro sign has three bytes, so the cut falls after the first and then after the second.
    for (std::size_t cut = 1; cut < euro.size(); ++cut) {
        text::Utf8Decoder d;
        std::string head = "x";
        head += euro.substr(0, cut);
        const std::string first = d.decode(head);
        EXPECT_EQ(first, "x");
        // The held bytes are counted but not given out, so "x" arrives alone and the sign comes
        // whole with the next chunk.
        EXPECT_EQ(d.pending(), cut);
        EXPECT_EQ(d.decode(euro.substr(cut) + "y"), euro + "y");
        EXPECT_EQ(d.finish(), "");
    }
}

TEST(Utf8Decoder, IncompleteSequenceAtTheEndBecomesOneReplacement)
{
    text::Utf8Decoder d;
    EXPECT_EQ(d.decode("A\xF0\x9F"), "A");
    // finish() gives one replacement for the two held bytes and leaves nothing behind, so the same
    // decoder can be used again below.
    EXPECT_EQ(d.finish(), R);
    // A held prefix that the next chunk does not continue is one replacement, and the
    // next chunk's bytes are decoded on their own.
    EXPECT_EQ(d.decode("\xE2\x82"), "");
    EXPECT_EQ(d.decode("B"), R + "B");
}

TEST(Utf8Decoder, AnySplitOfTheStreamDecodesLikeTheWhole)
{
    // The last byte, F0, is a lead with nothing after it, so each split also depends on finish().
    const std::string stream =
        "\r\n+CSQ: 15,99\r\n\xC0\xAF\xE2\x82\xAC\xF0\x9F\x93\xB6\xED\xA0\x80\xE2\x82Z\xF0";
    const std::string whole = text::decode_utf8(stream);
    for (std::size_t a = 0; a <= stream.size(); ++a) {
        // With b starting at a, the loops cover each way to cut the 31 bytes into three chunks,
        // empty ones included: 32 * 33 / 2 = 528 splits. Three chunks are needed to cut a
        // four-byte character twice.
        for (std::size_t b = a; b <= stream.size(); ++b) {
            text::Utf8Decoder d;
            std::string out = d.decode(stream.substr(0, a));
            out += d.decode(stream.substr(a, b - a));
            out += d.decode(stream.substr(b));
            out += d.finish();
            // ASSERT stops at the first split that differs, so one fault doesn't fill the output
            // with hundreds of failures.
            ASSERT_EQ(out, whole) << "split at " << a << "," << b;
        }
    }
}

}  // namespace

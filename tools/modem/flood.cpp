/*
 * Makes a byte stream that the same size and seed reproduce, and a checksum to compare what
 * arrived with what was sent.
 */
#include "tools/modem/flood.h"

#include <iterator>
#include <random>

namespace talvero::sim {

std::uint64_t checksum(std::string_view bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    // Unsigned, so that a byte above 0x7F is not sign-extended before the XOR.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string flood_payload(std::size_t size, std::uint64_t seed)
{
    static const std::string_view kPieces[] = {
        "\xC3\xA9",          // é
        "\xE2\x82\xAC",      // €
        "\xF0\x9F\x98\x80",  // an emoji
        "\xC0\xAF",          // overlong
        "\xE2\x82",          // cut short
        "\xFF",
        "\x80",
        "\xED\xA0\x80",      // surrogate
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "\r\nOK\r\n",
        " ",
    };
    std::mt19937_64 rng(seed);
    std::string out;
    out.reserve(size + 32);
    std::uint64_t line = 0;
    while (out.size() < size) {
        // 0 to 10 pick a piece, 11 to 15 a numbered line.
        const auto pick = rng() % 16;
        if (pick < std::size(kPieces))
            out += kPieces[pick];
        else
            out += "\r\n+FLOOD: " + std::to_string(line++) + "\r\n";
    }
    // The last piece may overshoot; the cut can fall inside a line or a character.
    out.resize(size);
    return out;
}

}  // namespace talvero::sim

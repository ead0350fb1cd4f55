#pragma once
// A flood: a long burst of mixed valid and ill-formed text the module can be told to send,
// and the figures that say exactly what was sent.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvero::sim {

// Exactly what flood() sends.
struct FloodSummary {
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;  // checksum() of the bytes
};

// FNV-1a, 64 bits.
std::uint64_t checksum(std::string_view bytes);

// Deterministic mix of CR LF lines, valid multi-byte UTF-8 and ill-formed sequences.
std::string flood_payload(std::size_t size, std::uint64_t seed);

}  // namespace talvero::sim

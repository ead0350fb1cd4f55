#pragma once
// What a fuzz target does when an invariant fails: say which one and what the input gave,
// then abort, so libFuzzer keeps the input as a crash artifact.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace talvero::fuzz {

// Prints bytes as a C string literal, so a failing case can be pasted into a test.
inline void print_escaped(const char* label, std::string_view bytes)
{
    std::fprintf(stderr, "  %s (%zu bytes): \"", label, bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == '"' || b == '\\') {
            std::fprintf(stderr, "\\%c", ch);
        } else if (b >= 0x20 && b < 0x7F) {
            std::fputc(ch, stderr);
        } else {
            std::fprintf(stderr, "\\x%02X", b);
        }
    }
    std::fprintf(stderr, "\"\n");
}

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace talvero::fuzz

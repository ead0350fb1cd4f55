#pragma once
// Complete lines of received text that comes in pieces. A line counts only once its line
// break (CR or LF) has arrived, so a field cut off by a chunk boundary is never taken short.
// Text is assumed to begin at the start of a line. Pure: no queue, no clock.

#include <cstddef>
#include <string>
#include <string_view>

namespace talvero::procedures {

class LineScanner {
public:
    // Lines longer than max_line are no answer the procedures look for: they are skipped
    // whole rather than kept, so a flood of text without breaks costs no memory.
    explicit LineScanner(std::size_t max_line = 256) : max_line_(max_line) {}

    // Hands each line that piece completes (without its break; empty lines too) to fn, in
    // order, until fn returns true; then returns true and the rest of piece is not read.
    template <typename Fn>
    bool feed(std::string_view piece, Fn&& fn)
    {
        while (!piece.empty()) {
            const std::size_t brk = piece.find_first_of("\r\n");
            const std::string_view part = piece.substr(0, brk);
            if (!overlong_) {
                if (partial_.size() + part.size() > max_line_) {
                    overlong_ = true;
                    partial_.clear();
                } else {
                    partial_.append(part);
                }
            }
            if (brk == std::string_view::npos) break;
            piece.remove_prefix(brk + 1);
            const bool was_overlong = overlong_;
            overlong_ = false;
            std::string line;
            line.swap(partial_);
            if (!was_overlong && fn(std::string_view(line))) return true;
        }
        return false;
    }

private:
    std::size_t max_line_;
    std::string partial_;    // the line so far, not yet ended
    bool overlong_ = false;  // the current line is too long: skip to its end
};

}  // namespace talvero::procedures

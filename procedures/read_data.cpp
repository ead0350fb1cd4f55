#include "procedures/read_data.h"

#include "text/answer_http.h"

namespace talvero::procedures {

namespace {

constexpr std::size_t kMaxLine = 64;  // far longer than a count line

}  // namespace

bool parse_read_count_line(std::string_view line, std::uint64_t& n)
{
    // Spaces around the count, never a tab: the taker's rule since it was written.
    const auto count = text::read_shread(line, text::Blanks::spaces);
    if (!count) return false;
    n = *count;
    return true;
}

void ReadDataTaker::end_line()
{
    const bool was_overlong = overlong_;
    overlong_ = false;
    std::string line;
    line.swap(line_);
    if (was_overlong || !parse_read_count_line(line, expected_)) return;
    state_ = expected_ == 0 ? State::done : State::after_count_cr;
}

// The reader has decoded the line's bytes: each ill-formed part (one to three bytes) became
// one U+FFFD. A U+FFFD is counted as one byte, so the count never runs ahead of what the
// module sent: a body taken short would leave its last bytes for the next command's wait,
// where an "OK" among them would end it. (Counted low, the taking ends on the CR LF after
// the body, or the wait runs out.)
void ReadDataTaker::take_data(unsigned char c)
{
    static constexpr unsigned char kReplacement[] = {0xEF, 0xBF, 0xBD};
    if (c == kReplacement[replacement_prefix_]) {
        if (++replacement_prefix_ < 3) return;  // not counted until it is known
        replacement_prefix_ = 0;
        ++taken_;
    } else {
        // What was held back was no U+FFFD after all: its bytes count as they are.
        taken_ += static_cast<std::uint64_t>(replacement_prefix_);
        replacement_prefix_ = 0;
        if (taken_ < expected_ && c == kReplacement[0]) {
            replacement_prefix_ = 1;
        } else {
            ++taken_;
        }
    }
    if (taken_ >= expected_) {
        taken_ = expected_;
        state_ = State::done;
    }
}

bool ReadDataTaker::feed(std::string_view piece)
{
    for (std::size_t i = 0; i < piece.size() && state_ != State::done; ++i) {
        const char c = piece[i];
        switch (state_) {
        case State::seeking_count:
            if (c == '\r' || c == '\n') {
                end_line();
                // A CR LF after the count line: its LF is no body byte.
                if (c == '\r' && state_ == State::after_count_cr) break;
                if (state_ == State::after_count_cr) state_ = State::data;
            } else if (!overlong_) {
                if (line_.size() >= kMaxLine) {
                    overlong_ = true;
                    line_.clear();
                } else {
                    line_ += c;
                }
            }
            break;
        case State::after_count_cr:
            state_ = State::data;
            if (c == '\n') break;
            take_data(static_cast<unsigned char>(c));
            break;
        case State::data: take_data(static_cast<unsigned char>(c)); break;
        case State::done: break;
        }
    }
    return state_ == State::done;
}

}  // namespace talvero::procedures

#pragma once
// The data of a read (AT+SHREAD) as the module sends it after the read's OK: a line
// "+SHREAD: <n>", then exactly n bytes of the body, then CR LF. The body is any text: it
// may hold "OK", "ERROR" or "+SHREQ: ..." lines, so it is taken by its count, never by
// line, and none of it may end the wait of the command sent next. Pure: no queue, no clock.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvero::procedures {

class ReadDataTaker {
public:
    // Takes the next piece of received text (the text after the read's OK first). Lines
    // before the count line (breaks, unsolicited lines) are passed over. Returns true once
    // the count line and all its bytes have been taken; what follows them is not looked at.
    bool feed(std::string_view piece);

    bool done() const { return state_ == State::done; }
    bool saw_count() const { return state_ != State::seeking_count; }
    std::uint64_t expected() const { return expected_; }  // n, once the count line came
    std::uint64_t taken() const { return taken_; }        // bytes of body taken so far

private:
    enum class State { seeking_count, after_count_cr, data, done };

    void end_line();
    void take_data(unsigned char c);

    State state_ = State::seeking_count;
    std::string line_;
    bool overlong_ = false;
    std::uint64_t expected_ = 0;
    std::uint64_t taken_ = 0;
    // Bytes of a possible U+FFFD not yet counted (see take_data).
    int replacement_prefix_ = 0;
};

// "+SHREAD: <n>" with n a decimal count of at most 2^31; anything else is no count line.
bool parse_read_count_line(std::string_view line, std::uint64_t& n);

}  // namespace talvero::procedures

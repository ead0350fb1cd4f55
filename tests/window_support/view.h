#pragma once
// The log view's lines as the operator sees them.

#include <cstddef>
#include <string>
#include <vector>

class QTextDocument;
class QWidget;

namespace talvero::test {

// The log view's lines without their "[timestamp] " prefix, e.g. "[TX] AT".
std::vector<std::string> log_lines_without_time(const QWidget* log_view);

// The log view's lines, counted, and the last n of them (oldest first) as shown, with
// their time stamps: both walk the document's blocks, so they stay cheap on a huge log.
std::size_t view_line_count(const QTextDocument* doc);
std::vector<std::string> last_view_lines(const QTextDocument* doc, std::size_t n);

}  // namespace talvero::test

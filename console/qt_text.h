#pragma once
// Conversions between Qt's UTF-16 text and the UTF-8 the rest of the program uses.

#include "text/utf8.h"

#include <QString>

#include <string>
#include <string_view>

namespace talvero::console {

inline QString to_qt(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Unlike QString::toUtf8(), which silently turns an unpaired surrogate into '?', this keeps
// it as an ill-formed three-byte sequence, so sending such a text fails visibly instead of
// putting a different command on the wire.
inline std::string from_qt(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = text.at(i).unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(static_cast<char16_t>(cp), text.at(i + 1).unicode());
            ++i;
        }
        text::append_utf8(out, cp);
    }
    return out;
}

}  // namespace talvero::console

#pragma once
// Windows only: <windows.h> as the Win32 files include it, and the conversions between the
// system's UTF-16 and the UTF-8 the rest of the program uses.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace talvero::text::win32 {

inline std::string to_utf8(std::wstring_view text)
{
    if (text.empty()) return {};
    const int wide_len = static_cast<int>(text.size());
    const int len = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide_len, nullptr, 0, nullptr, nullptr);
    if (len <= 0) return {};
    std::string out(static_cast<std::size_t>(len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wide_len, out.data(), len, nullptr, nullptr);
    return out;
}

// Empty when text is not valid UTF-8.
inline std::wstring to_wide(const std::string& text)
{
    if (text.empty()) return {};
    const int narrow_len = static_cast<int>(text.size());
    const int len = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), narrow_len, nullptr, 0);
    if (len <= 0) return {};
    std::wstring out(static_cast<std::size_t>(len), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), narrow_len, out.data(), len);
    return out;
}

}  // namespace talvero::text::win32

/*
 * Converts text between UTF-8, code page 1252 and UTF-16 through the Win32 calls. Each conversion
 * calls the system twice: with no buffer to learn the size, then to fill a string of that size.
 * Empty input, input longer than INT_MAX and a failed size call all give an empty string, so the
 * result does not tell them apart.
 */
#include "fileio/utf8_win.h"

#include <windows.h>

#include <shellapi.h>

#include <climits>

namespace {

std::wstring WideFrom(UINT codePage, DWORD flags, std::string_view text) {
    if (text.empty() || text.size() > INT_MAX) {
        return std::wstring();
    }
    const int length = static_cast<int>(text.size());
    const int wide = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
    if (wide <= 0) {
        return std::wstring();
    }
    std::wstring result(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(codePage, flags, text.data(), length, result.data(), wide);
    return result;
}

} // namespace

std::wstring WideFromUtf8(std::string_view text) {
    return WideFrom(CP_UTF8, 0, text);
}

std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX) {
        return std::string();
    }
    const int length = static_cast<int>(text.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return std::string();
    }
    std::string result(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, result.data(), bytes, nullptr, nullptr);
    return result;
}

std::wstring WideFromCodePage1252(std::string_view text) {
    return WideFrom(1252, 0, text);
}

bool IsUtf8(std::string_view text) {
    // MultiByteToWideChar returns 0 for a zero length too, which would read as malformed.
    if (text.empty()) {
        return true;
    }
    // MB_ERR_INVALID_CHARS makes the call return 0 at a malformed sequence instead of substituting
    // a character; with no buffer it just measures.
    return text.size() <= INT_MAX &&
           MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

std::vector<std::string> CommandLineArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.push_back(Utf8FromWide(wide[i]));
    }
    // The pointers and their strings share one block, so a single LocalFree releases them all,
    // after the loop has copied them.
    LocalFree(wide);
    return arguments;
}

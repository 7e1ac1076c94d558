// The Windows boundary of the program's text: the portable core keeps paths,
// names and messages as UTF-8 std::strings; the wide (...W) Win32 functions
// take UTF-16. Convert only where a Win32 call is made.
#pragma once

#include <string>
#include <string_view>

// Invalid UTF-8 or UTF-16 becomes U+FFFD rather than failing.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

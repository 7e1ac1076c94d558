// The Windows boundary of the program's text: the portable core keeps paths,
// names and messages as UTF-8 std::strings; the wide (...W) Win32 functions
// take UTF-16. Convert only where a Win32 call is made.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Invalid UTF-8 or UTF-16 becomes U+FFFD rather than failing.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// Text that the core builds in code page 1252 (the status line, the tile
// facts: the degree sign is the byte 0xB0), whatever the system's code page.
std::wstring WideFromCodePage1252(std::string_view text);

// True when text is well-formed UTF-8 (ASCII is).
bool IsUtf8(std::string_view text);

// The program's command-line arguments after its own name, read as UTF-16
// (GetCommandLineW) and given as UTF-8: names outside the code page arrive
// whole. Needs shell32.
std::vector<std::string> CommandLineArguments();

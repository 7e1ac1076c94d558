// How a UTF-8 path reaches the wide (...W) file functions on Windows. The path
// goes through the system's own full-path rules (GetFullPathNameW), as every
// other program resolves it: device names are the devices (\\.\NUL, \\.\COM1)
// and a name's trailing dots and spaces are dropped, so no file is ever made
// that Explorer cannot open or delete. The result carries the \\?\ (or
// \\?\UNC\) prefix, which lifts the 260-character limit. A file that already
// carries such a name still opens: when the system's form names nothing and
// the name taken literally names something, that is used; a new file can thus
// only ever get the system's form. Paths already in the \\?\ or \\.\ form are
// taken as they are.
#pragma once

#include <string>

std::wstring SystemPath(const std::string& path);

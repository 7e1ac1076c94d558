// The Windows side of paths: how a UTF-8 path becomes the \\?\ form that the
// wide file functions take (fileio/system_path_win.h).
#include "fileio/system_path_win.h"

#include "fileio/utf8_win.h"

#include <windows.h>

namespace {

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// path made absolute as written: "." and ".." resolved here and every name
// kept whole, trailing dots and spaces too. Only the folder a relative path
// starts from comes from the system.
std::wstring LiteralAbsolutePath(const std::wstring& path) {
    const bool driveAbsolute = path.size() >= 3 && path[1] == L':' && IsSeparator(path[2]);
    if (driveAbsolute || (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]))) {
        return path;
    }
    // "name" goes under the current folder; "\\name" and "C:name" need the system.
    const bool current = !IsSeparator(path[0]) && !(path.size() >= 2 && path[1] == L':');
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length =
            current ? GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data())
                    : GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()),
                                       buffer.data(), nullptr);
        if (length == 0) {
            return path;
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return current ? buffer + L"\\" + path : buffer;
        }
        buffer.assign(length, L'\0');
    }
    return path;
}

// The \\?\ form of path with every name taken literally, as it was before
// paths went through the system's rules: it still reaches a file that an
// older version, or another program, made with a trailing dot or space.
std::wstring LiteralSystemPath(const std::wstring& path) {
    std::wstring wide = LiteralAbsolutePath(path);
    for (wchar_t& c : wide) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    // The root that ".." never climbs above: "C:\" or "\\server\share\".
    std::wstring root;
    size_t rest = 0;
    if (StartsWith(wide, L"\\\\")) {
        const size_t server = wide.find(L'\\', 2);
        const size_t share = server == std::wstring::npos ? server : wide.find(L'\\', server + 1);
        rest = share == std::wstring::npos ? wide.size() : share + 1;
        root = L"\\\\?\\UNC\\" + wide.substr(2, rest - 2);
        if (root.back() != L'\\') {
            root += L'\\';
        }
    } else if (wide.size() >= 2 && wide[1] == L':') {
        rest = wide.size() >= 3 ? 3 : 2;
        root = L"\\\\?\\" + wide.substr(0, 2) + L"\\";
    } else {
        return wide; // no absolute form found: let the system judge the name
    }
    std::vector<std::wstring> names;
    while (rest < wide.size()) {
        const size_t end = std::min(wide.find(L'\\', rest), wide.size());
        const std::wstring name = wide.substr(rest, end - rest);
        if (name == L"..") {
            if (!names.empty()) {
                names.pop_back();
            }
        } else if (!name.empty() && name != L".") {
            names.push_back(name);
        }
        rest = end + 1;
    }
    std::wstring result = root;
    for (size_t i = 0; i < names.size(); ++i) {
        result += (i == 0 ? L"" : L"\\") + names[i];
    }
    return result;
}

// The system's own full path of path (GetFullPathNameW): device names are
// the devices (\\.\NUL, \\.\COM1) and a name's trailing dots and spaces are
// gone, exactly as every other program, Explorer too, resolves the name.
std::wstring FullPath(const std::wstring& path) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()),
                                              buffer.data(), nullptr);
        if (length == 0) {
            return path; // let the file function itself judge the name
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.assign(length, L'\0'); // the length asked for counts the terminator
    }
    return path;
}

// A full path in the form that lifts the 260-character limit: \\?\C:\... or
// \\?\UNC\server\share\...; device paths and anything else stay as they are.
std::wstring LongForm(const std::wstring& full) {
    if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) {
        return full;
    }
    if (StartsWith(full, L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
        return L"\\\\?\\" + full;
    }
    return full;
}

bool Exists(const std::wstring& systemPath) {
    return GetFileAttributesW(systemPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

std::wstring SystemPath(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    if (wide.empty() || StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\\\.\\")) {
        return wide;
    }
    const std::wstring system = LongForm(FullPath(wide));
    // Only a name that the system's rules change can name another file.
    const std::wstring literal = LiteralSystemPath(wide);
    if (literal != system && !Exists(system) && Exists(literal)) {
        return literal;
    }
    return system;
}

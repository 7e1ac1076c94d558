#include "fileio/recent_files.h"

#include <algorithm>

namespace {

constexpr std::string_view ELLIPSIS = "...";

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The byte offset where each character starts, and the path's size last: a
// UTF-8 continuation byte never starts one.
std::vector<size_t> CharacterStarts(std::string_view path) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < path.size(); ++i) {
        if ((static_cast<unsigned char>(path[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    if (starts.empty() || starts[0] != 0) {
        starts.insert(starts.begin(), 0); // stray continuation bytes join the first character
    }
    starts.push_back(path.size());
    return starts;
}

// Where the root ends, in bytes: "C:\", "\\server\share\", "\", or nothing.
size_t RootEnd(std::string_view path) {
    const size_t size = path.size();
    if (size >= 2 && path[1] == ':') {
        return size > 2 && IsSeparator(path[2]) ? 3 : 2;
    }
    if (size >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // Past the separators after the server and after the share.
        size_t at = 2;
        for (int found = 0; found < 2; ++found) {
            while (at < size && !IsSeparator(path[at])) {
                ++at;
            }
            if (at == size) {
                return size;
            }
            ++at;
        }
        return at;
    }
    return size > 0 && IsSeparator(path[0]) ? 1 : 0;
}

// The number of characters of path that start before byte offset end.
size_t CharactersBefore(const std::vector<size_t>& starts, size_t end) {
    return static_cast<size_t>(std::lower_bound(starts.begin(), starts.end() - 1, end) -
                               starts.begin());
}

} // namespace

bool NoteRecentFile(std::vector<RecentFile>& list, const std::string& path,
                    const std::string& key) {
    if (!list.empty() && list[0].key == key && list[0].path == path) {
        return false;
    }
    ForgetRecentFile(list, key);
    list.insert(list.begin(), RecentFile{path, key});
    if (list.size() > RECENT_FILE_COUNT) {
        list.resize(RECENT_FILE_COUNT);
    }
    return true;
}

bool ForgetRecentFile(std::vector<RecentFile>& list, const std::string& key) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&key](const RecentFile& entry) { return entry.key == key; });
    if (it == list.end()) {
        return false;
    }
    list.erase(it);
    return true;
}

std::string ShortenPathInMiddle(std::string_view path, size_t maxCharacters) {
    const std::vector<size_t> starts = CharacterStarts(path);
    const size_t count = starts.size() - 1;
    if (count <= maxCharacters) {
        return std::string(path);
    }
    const size_t budget = maxCharacters > ELLIPSIS.size() ? maxCharacters - ELLIPSIS.size() : 0;

    // The file name with the separator before it, after a start that ends at
    // a separator: "C:\Planets\...\Earth_tile.bin".
    const size_t rootEnd = RootEnd(path);
    const size_t lastSeparator = path.find_last_of("\\/");
    if (lastSeparator != std::string_view::npos && lastSeparator >= rootEnd) {
        const size_t tailCharacters = count - CharactersBefore(starts, lastSeparator);
        const size_t rootCharacters = CharactersBefore(starts, rootEnd);
        if (rootCharacters + tailCharacters <= budget) {
            size_t headEnd = rootEnd;
            for (size_t at = rootEnd; at < lastSeparator; ++at) {
                if (IsSeparator(path[at]) &&
                    CharactersBefore(starts, at + 1) + tailCharacters <= budget) {
                    headEnd = at + 1;
                }
            }
            return std::string(path.substr(0, headEnd)) + std::string(ELLIPSIS) +
                   std::string(path.substr(lastSeparator));
        }
    }
    // A file name that leaves no room: the first and the last characters.
    const size_t tailCharacters = budget / 2;
    const size_t headEnd = starts[budget - tailCharacters];
    const size_t tailStart = starts[count - tailCharacters];
    return std::string(path.substr(0, headEnd)) + std::string(ELLIPSIS) +
           std::string(path.substr(tailStart));
}

std::string RecentFileMenuText(size_t number, std::string_view path) {
    std::string text = "&";
    text += std::to_string(number);
    text += ' ';
    for (const char c : ShortenPathInMiddle(path, RECENT_MENU_CHARACTERS)) {
        text += c;
        if (c == '&') {
            text += '&';
        }
    }
    return text;
}

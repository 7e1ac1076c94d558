// A list of recently used files, as a File menu shows them: newest first, at
// most RECENT_FILE_COUNT, each file once. Which spellings name one file is the
// caller's to say, through a key per path (on Windows the full path in one
// letter case); an entry keeps the spelling that was noted last. The menu text
// numbers an entry and shortens a long path in its middle, counting
// characters, never cutting one in half. Paths are UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t RECENT_FILE_COUNT = 8;

// How long a path may be in the menu, in characters.
constexpr size_t RECENT_MENU_CHARACTERS = 60;

struct RecentFile {
    std::string path; // as last loaded or saved
    std::string key;  // the same for every spelling of one file
};

// Puts path at the top; the entry of the same key goes, and the oldest beyond
// RECENT_FILE_COUNT. False when the list stays as it was (path already on
// top in that spelling).
bool NoteRecentFile(std::vector<RecentFile>& list, const std::string& path, const std::string& key);

// Removes the entry of key; false when there is none.
bool ForgetRecentFile(std::vector<RecentFile>& list, const std::string& key);

// path when it has at most maxCharacters characters; else its start and its
// end with "..." between, at most maxCharacters in all. The start is at least
// the root ("C:\", "\\server\share\") and ends at a separator, the end is the
// file name with its separator, while both fit; a file name too long for that
// keeps the path's first and last characters. maxCharacters is at least 4.
std::string ShortenPathInMiddle(std::string_view path, size_t maxCharacters);

// "&<number> <path shortened to RECENT_MENU_CHARACTERS>", with every '&' of
// the path doubled so that the menu shows it rather than underlining the next
// character.
std::string RecentFileMenuText(size_t number, std::string_view path);

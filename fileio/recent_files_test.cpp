/*
 * Checks the list of recent files and its menu text with tables of cases, touching no file: paths
 * are plain strings, and each list starts empty. The list cases note paths in turn under a key
 * that ignores ASCII case, then compare the resulting order. The expected values are written out
 * for a list of 8 and a limit of 60 characters, so changing either constant means working them out
 * again.
 */
#include "fileio/recent_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// times counts copies of text, not bytes: 57 copies of a two-byte character take 114 bytes but
// count as 57 characters.
std::string Repeat(const std::string& text, size_t times) {
    std::string result;
    for (size_t i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

// The paths of the list, top first.
std::vector<std::string> Paths(const std::vector<RecentFile>& list) {
    std::vector<std::string> paths;
    for (const RecentFile& entry : list) {
        paths.push_back(entry.path);
    }
    return paths;
}

// The key here is the path in capitals, as the window program compares.
std::string Key(const std::string& path) {
    std::string key = path;
    for (char& c : key) {
        // Only a to z change, so "b" and "B" share the key "B", while digits and bytes beyond
        // ASCII stay as they are.
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return key;
}

TEST(RecentFiles, NotingPutsTheFileOnTopOnceInItsLatestSpellingAndKeepsEight) {
    struct Case {
        const char* name;
        std::vector<std::string> noted; // oldest first
        std::vector<std::string> list;  // top first
    };
    // In the last case the list is full when "2" is noted again. Its old entry goes before the new
    // one is put on top, so the size never passes eight and "1" stays.
    const Case cases[] = {
        {"newest first", {"a", "b", "c"}, {"c", "b", "a"}},
        {"noted again moves up", {"a", "b", "c", "a"}, {"a", "c", "b"}},
        {"another spelling replaces the entry", {"a", "b", "B"}, {"B", "a"}},
        {"nine keep the newest eight",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"},
         {"9", "8", "7", "6", "5", "4", "3", "2"}},
        {"moving one up in a full list drops none",
         {"1", "2", "3", "4", "5", "6", "7", "8", "2"},
         {"2", "8", "7", "6", "5", "4", "3", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RecentFile> list;
        for (const std::string& path : c.noted) {
            // Each note must change the list, so no case may repeat the top path in the same
            // spelling; "B" after "b" passes because the path differs though the key doesn't.
            EXPECT_TRUE(NoteRecentFile(list, path, Key(path)));
        }
        EXPECT_EQ(Paths(list), c.list);
    }
}

TEST(RecentFiles, NotingTheTopEntryAgainChangesNothingAndForgettingTakesOneOut) {
    std::vector<RecentFile> list;
    NoteRecentFile(list, "a", "A");
    NoteRecentFile(list, "b", "B");
    EXPECT_FALSE(NoteRecentFile(list, "b", "B"));
    // "a" is known but stands second, so moving it up counts as a change.
    EXPECT_TRUE(NoteRecentFile(list, "a", "A"));

    EXPECT_FALSE(ForgetRecentFile(list, "C"));
    EXPECT_TRUE(ForgetRecentFile(list, "B"));
    EXPECT_EQ(Paths(list), std::vector<std::string>{"a"});
}

// Characters, not bytes: "ж" is two bytes in UTF-8, "€" three, "🌍" four.
TEST(RecentFiles, LongPathsAreShortenedInTheMiddleByCharacters) {
    struct Case {
        const char* name;
        std::string path;
        std::string shown;
    };
    const std::string folders = "C:\\Users\\someone\\Documents\\Planets\\";
    // Shortened texts leave 57 characters beside the dots. When the file name doesn't fit, the
    // tail gets 57 / 2 = 28 and the head 29: "C:\t\" and 24 n's before, 19 n's and "_tile.bin"
    // after.
    const Case cases[] = {
        {"60 characters stay whole", "C:\\" + Repeat("p", 57), "C:\\" + Repeat("p", 57)},
        {"60 two-byte characters stay whole", "C:\\" + Repeat("ж", 57), "C:\\" + Repeat("ж", 57)},
        {"whole folders before, the file name after",
         folders + Repeat("x", 30) + "\\Earth_tile.bin", folders + "...\\Earth_tile.bin"},
        {"a network share's root stays",
         "\\\\server\\share\\" + Repeat("y", 50) + "\\Mars_tile.bin",
         "\\\\server\\share\\...\\Mars_tile.bin"},
        {"forward slashes", "C:/a/" + Repeat("b", 60) + "/Earth_tile.bin",
         "C:/a/.../Earth_tile.bin"},
        {"folders of several-byte characters",
         "C:\\" + Repeat("€", 10) + "\\" + Repeat("€", 40) + "\\Земля_tile.bin",
         "C:\\" + Repeat("€", 10) + "\\...\\Земля_tile.bin"},
        {"a file name too long for that keeps both ends", "C:\\t\\" + Repeat("n", 70) + "_tile.bin",
         "C:\\t\\" + Repeat("n", 24) + "..." + Repeat("n", 19) + "_tile.bin"},
        {"both ends of two-byte characters", "C:\\" + Repeat("ж", 70) + ".bin",
         "C:\\" + Repeat("ж", 26) + "..." + Repeat("ж", 24) + ".bin"},
        {"both ends of four-byte characters", "C:\\" + Repeat("🌍", 70),
         "C:\\" + Repeat("🌍", 26) + "..." + Repeat("🌍", 28)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShortenPathInMiddle(c.path, RECENT_MENU_CHARACTERS), c.shown);
    }
}

TEST(RecentFiles, MenuTextIsNumberedWithItsAmpersandsShown) {
    struct Case {
        size_t number;
        std::string path;
        std::string text;
    };
    // In the third case 7 + 44 + 9 characters make exactly 60; counting the doubled ampersand
    // would make 61 and shorten the path.
    const Case cases[] = {
        {1, "C:\\Planets\\Earth_tile.bin", "&1 C:\\Planets\\Earth_tile.bin"},
        {8, "C:\\R&D\\Earth_tile.bin", "&8 C:\\R&&D\\Earth_tile.bin"},
        // Counted before the doubling: 60 characters stay whole.
        {3, "C:\\R&D\\" + Repeat("p", 44) + "_tile.bin",
         "&3 C:\\R&&D\\" + Repeat("p", 44) + "_tile.bin"},
        {2, "C:\\Users\\someone\\Documents\\Planets\\" + Repeat("x", 30) + "\\Earth_tile.bin",
         "&2 C:\\Users\\someone\\Documents\\Planets\\...\\Earth_tile.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RecentFileMenuText(c.number, c.path), c.text);
    }
}

} // namespace

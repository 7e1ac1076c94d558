#include "fileio/temporary_names.h"

#include <gtest/gtest.h>

#include <string>

// A title is cut only when it must be, and never inside a character: the cut
// backs over a split character of two, three or four bytes whole.
TEST(TemporaryNames, TitlesAreCutBeforeACharacterThatWouldNotFit) {
    struct Case {
        std::string title;
        size_t maxBytes;
        std::string cut;
    };
    const std::string euro = "\xE2\x82\xAC";     // three bytes
    const std::string clef = "\xF0\x9D\x84\x9E"; // four bytes
    const Case cases[] = {
        {"planet.png", 10, "planet.png"},
        {"planet.png", 6, "planet"},
        {"a\xC3\xA9", 2, "a"},
        {"a\xC3\xA9", 3, "a\xC3\xA9"},
        {"ab" + euro, 3, "ab"},
        {"ab" + euro, 4, "ab"},
        {"a" + clef + "b", 4, "a"},
        {"a" + clef + "b", 5, "a" + clef},
        {"\x80\x80\x80\x80\x80\x80", 4, "\x80\x80\x80\x80"}, // no UTF-8: cut at the byte
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CutTitle(c.title, c.maxBytes), c.cut) << c.title << " to " << c.maxBytes;
    }
}

// A temporary's stem leaves room for its tail within a name's 255 bytes, and
// a title that leaves it room stays whole.
TEST(TemporaryNames, StemAndTailFitWhereTheTitleFits) {
    for (const size_t length : {1u, 220u, 221u, 252u, 255u}) {
        const std::string title(length, 'e');
        const std::string stem = TemporaryStem(title, 35);
        EXPECT_EQ(stem, title.substr(0, std::min<size_t>(length, 220))) << length;
        EXPECT_LE(stem.size() + 35, FILE_NAME_MAX_BYTES);
    }
    EXPECT_EQ(TemporaryStem("x" + std::string(250, 'e'), 300), "");
}

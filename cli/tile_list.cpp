/*
 * Turns the text of a tile list into one flag per tile: the text is cut at commas, each part is
 * read as a number or a range, and the first bad part ends the parse with a message.
 */
#include "cli/tile_list.h"

#include "grid/tile_grid.h"

#include <cstdint>

namespace {

// A tile number: decimal digits only, 0 .. 1455.
bool ParseTileNumber(const std::string& text, int32_t& tile) {
    // At most four digits reach std::stoi, so it can neither throw nor overflow.
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    tile = std::stoi(text);
    return IsValidTile(tile);
}

} // namespace

std::vector<std::string> SplitAtCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // At the last part comma is npos, and substr clips the oversized count to the end of the
        // text.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            return parts;
        }
        start = comma + 1;
    }
}

bool ParseTileList(const std::string& text, std::vector<bool>& tiles, std::string& message) {
    tiles.assign(TILE_COUNT, false);
    for (const std::string& part : SplitAtCommas(text)) {
        const size_t dash = part.find('-');
        int32_t first = 0;
        int32_t last = 0;
        // A lone number is read into both ends, so 700 becomes 700-700; 5- and 1-2-3 leave a half
        // that is no number.
        const bool parsed = dash == std::string::npos
                                ? ParseTileNumber(part, first) && ParseTileNumber(part, last)
                                : ParseTileNumber(part.substr(0, dash), first) &&
                                      ParseTileNumber(part.substr(dash + 1), last);
        if (!parsed) {
            message = "--tiles " + text + ": '" + part +
                      "' is not a tile number 0 .. 1455 or a range of them such as 0-11";
            return false;
        }
        if (first > last) {
            message = "--tiles " + text + ": the range " + part + " runs backwards";
            return false;
        }
        for (int32_t tile = first; tile <= last; ++tile) {
            tiles[static_cast<size_t>(tile)] = true;
        }
    }
    return true;
}

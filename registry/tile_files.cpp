#include "registry/tile_files.h"

#include "fileio/file_io.h"

#include <cstdio>
#include <string>

namespace {

// The white space of the C locale, tested on the byte itself so that bytes
// above 127 (negative as char) are simply not white space.
bool IsSpaceByte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigitByte(char c) {
    return c >= '0' && c <= '9';
}

// Reads one "%d" at text[pos]: white space, an optional sign, then at least one
// digit. The value saturates far outside every range we accept, so an overlong
// number is still read (and then refused) rather than overflowing.
bool ReadInt(const std::string& text, size_t& pos, int64_t& value) {
    constexpr int64_t SATURATED = int64_t{1} << 40;
    while (pos < text.size() && IsSpaceByte(text[pos])) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos >= text.size() || !IsDigitByte(text[pos])) {
        return false;
    }
    int64_t magnitude = 0;
    while (pos < text.size() && IsDigitByte(text[pos])) {
        magnitude = magnitude * 10 + (text[pos] - '0');
        if (magnitude > SATURATED) {
            magnitude = SATURATED;
        }
        ++pos;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

// A title as a C string: the part before any NUL byte.
std::string_view UpToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

} // namespace

std::string TileFileName(const TileRegistry& registry, int32_t tile) {
    if (!IsValidTile(tile)) {
        return {};
    }
    char number[32];
    std::snprintf(number, sizeof number, "_%d_%04d.dds", static_cast<int>(TILE_LEVEL),
                  static_cast<int>(tile));
    return (registry.tileSetName.empty() ? std::string("*") : registry.tileSetName) + number;
}

std::optional<int32_t> ParseTileFileTitle(std::string_view title) {
    title = UpToNul(title);
    if (title.empty() || title.size() > FILE_TITLE_MAX) {
        return std::nullopt;
    }
    // Scan backwards: every "." met cuts the text there, every "_" becomes a
    // blank, and the second "_" from the end is where the level begins.
    std::string text(title);
    size_t end = text.size();
    size_t start = std::string::npos;
    int32_t underscores = 0;
    for (size_t i = text.size(); i-- > 0;) {
        if (text[i] == '.') {
            end = i;
        } else if (text[i] == '_') {
            text[i] = ' ';
            if (++underscores == 2) {
                start = i;
                break;
            }
        }
    }
    if (start == std::string::npos) {
        return std::nullopt; // fewer than two "_": not a tile file name
    }
    text.resize(end);
    // "%d %d": the level, then the tile index; anything after them is ignored.
    size_t pos = start;
    int64_t level = 0;
    int64_t tile = 0;
    if (!ReadInt(text, pos, level) || !ReadInt(text, pos, tile)) {
        return std::nullopt;
    }
    if (level != TILE_LEVEL || tile < 0 || tile >= TILE_COUNT) {
        return std::nullopt;
    }
    return static_cast<int32_t>(tile);
}

std::optional<int32_t> ParseExactTileFileTitle(std::string_view title) {
    constexpr std::string_view LEVEL = "_9_";
    constexpr size_t DIGITS = 4;
    constexpr std::string_view EXTENSION = ".dds";
    constexpr size_t TAIL = LEVEL.size() + DIGITS + EXTENSION.size();
    if (title.size() <= TAIL || title.size() > FILE_TITLE_MAX ||
        title.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view tail = title.substr(title.size() - TAIL);
    if (tail.substr(0, LEVEL.size()) != LEVEL) {
        return std::nullopt;
    }
    int32_t tile = 0;
    for (size_t i = 0; i < DIGITS; ++i) {
        const char c = tail[LEVEL.size() + i];
        if (!IsDigitByte(c)) {
            return std::nullopt;
        }
        tile = tile * 10 + (c - '0');
    }
    const std::string_view extension = tail.substr(LEVEL.size() + DIGITS);
    for (size_t i = 0; i < EXTENSION.size(); ++i) {
        // ASCII case folding only: no locale decides what a file name is.
        const char c = extension[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != EXTENSION[i]) {
            return std::nullopt;
        }
    }
    if (tile >= TILE_COUNT) {
        return std::nullopt;
    }
    return tile;
}

bool RegisterTileFile(TileRegistry& registry, std::string_view title, std::string_view path,
                      RegisterMode mode) {
    const std::optional<int32_t> tile = ParseTileFileTitle(title);
    if (!tile || path.empty()) {
        return false;
    }
    // Copy first: if the copy cannot be made, the slot and the counts are untouched.
    std::string newPath(path);
    TileSlot& slot = registry.slots[*tile];
    const bool active = mode == RegisterMode::Normal;
    if (!slot.loaded()) {
        ++registry.loadedCount;
    }
    registry.activeCount += static_cast<int32_t>(active) - static_cast<int32_t>(slot.active);
    slot.path = std::move(newPath);
    slot.chunkIndex = 0;
    slot.active = active;
    slot.test = !active;
    slot.stamped = false; // a tile file is the tile itself, whatever its version
    slot.stamp = FileStamp{};
    return true;
}

void AdoptTileSetName(TileRegistry& registry, std::string_view title) {
    if (!registry.tileSetName.empty()) {
        return;
    }
    title = UpToNul(title);
    title = title.substr(0, title.find('_'));
    registry.tileSetName = CutTileSetName(title);
}

int32_t TestAllTiles(TileRegistry& registry, std::string_view title, std::string_view path,
                     const TileFileFilter& accept) {
    // Names are made from the title with its last 8 characters ("0042.dds")
    // replaced; a shorter title, or a path that does not end in it, names no files.
    constexpr size_t NUMBER_PART = 8;
    const bool canName = title.size() >= NUMBER_PART && path.size() >= title.size() &&
                         path.substr(path.size() - title.size()) == title;
    const std::string folder(canName ? path.substr(0, path.size() - title.size()) : "");
    const std::string stem(canName ? title.substr(0, title.size() - NUMBER_PART) : "");

    int32_t registered = 0;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        TileSlot& slot = registry.slots[tile];
        if (slot.loaded()) {
            slot.test = true;
            continue;
        }
        if (!canName) {
            continue;
        }
        char number[16];
        std::snprintf(number, sizeof number, "%04d.dds", static_cast<int>(tile));
        const std::string name = stem + number;
        // Only a name that parses back to this very tile fills this slot (an odd
        // stem could make it name another one), and only when the file is there.
        if (ParseTileFileTitle(name) != tile) {
            continue;
        }
        const std::string filePath = folder + name;
        if (IsRegularFile(filePath) && (!accept || accept(filePath)) &&
            RegisterTileFile(registry, name, filePath, RegisterMode::Test)) {
            ++registered;
        }
    }
    return registered;
}

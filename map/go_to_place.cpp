#include "map/go_to_place.h"

#include "grid/tile_grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr const char* NOTHING_NOTE = "Type a tile number, or a longitude and a latitude.";
constexpr const char* TILE_NOTE = "Type a tile number from 0 to 1455.";
constexpr const char* NO_LONGITUDE_NOTE = "Type a longitude from 0 to 360.";
constexpr const char* LONGITUDE_NOTE = "Longitude runs from 0 to 360.";
constexpr const char* NO_LATITUDE_NOTE = "Type a latitude from -90 to 90.";
constexpr const char* LATITUDE_NOTE = "Latitude runs from -90 to 90.";

// Enough fraction digits for any double; what follows cannot change the tile.
constexpr size_t FRACTION_DIGITS_READ = 40;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Leading zeros are fine: the status line writes tile 7 as 0007.
bool ReadTileNumber(std::string_view text, int32_t& tile) {
    if (text.empty()) {
        return false;
    }
    int32_t value = 0;
    for (const char c : text) {
        if (!IsDigit(c)) {
            return false;
        }
        // Held at the first number out of range, however many digits follow.
        value = std::min(value * 10 + (c - '0'), TILE_COUNT);
    }
    tile = value;
    return IsValidTile(value);
}

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsDigit);
}

// [sign] digits [point [digits]], or [sign] point digits. A whole part of more
// than three digits is no number of degrees here, so the copy handed to
// from_chars (which reads the same in every locale) stays short: '.' for the
// point, no '+', the fraction cut where it no longer counts.
bool ReadDegrees(std::string_view text, double& degrees) {
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        text.remove_prefix(1);
    }
    const size_t point = text.find_first_of(".,");
    std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == text.npos ? "" : text.substr(point + 1);
    if ((whole.empty() && fraction.empty()) || !AllDigits(whole) || !AllDigits(fraction)) {
        return false;
    }
    whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.size() > 3) {
        return false;
    }
    std::string number(negative ? "-" : "");
    number.append(whole.empty() ? std::string_view("0") : whole);
    number += '.';
    number.append(fraction.substr(0, FRACTION_DIGITS_READ));
    number += '0'; // "5." needs a digit after its point
    const char* end = number.data() + number.size();
    const std::from_chars_result read =
        std::from_chars(number.data(), end, degrees, std::chars_format::fixed);
    return read.ec == std::errc() && read.ptr == end;
}

} // namespace

GoToPlace ReadGoToPlace(std::string_view tile, std::string_view longitude,
                        std::string_view latitude) {
    const std::string_view tileText = Trimmed(tile);
    if (!tileText.empty()) {
        int32_t number = NO_TILE;
        if (!ReadTileNumber(tileText, number)) {
            return {NO_TILE, GoToBox::Tile, TILE_NOTE};
        }
        return {number, GoToBox::None, ""};
    }
    const std::string_view lonText = Trimmed(longitude);
    const std::string_view latText = Trimmed(latitude);
    if (lonText.empty() && latText.empty()) {
        return {NO_TILE, GoToBox::Tile, NOTHING_NOTE};
    }
    double lon = 0;
    if (lonText.empty()) {
        return {NO_TILE, GoToBox::Longitude, NO_LONGITUDE_NOTE};
    }
    // 360 is the meridian of 0 again, as the status line's extents end there.
    if (!ReadDegrees(lonText, lon) || !(lon >= 0.0 && lon <= 360.0)) {
        return {NO_TILE, GoToBox::Longitude, LONGITUDE_NOTE};
    }
    double lat = 0;
    if (latText.empty()) {
        return {NO_TILE, GoToBox::Latitude, NO_LATITUDE_NOTE};
    }
    if (!ReadDegrees(latText, lat) || !(lat >= -90.0 && lat <= 90.0)) {
        return {NO_TILE, GoToBox::Latitude, LATITUDE_NOTE};
    }
    return {TileAtLonLat(lon, lat), GoToBox::None, ""};
}

int32_t TileAtLonLat(double longitude, double latitude) {
    if (!(longitude >= 0.0 && longitude <= 360.0 && latitude >= -90.0 && latitude <= 90.0)) {
        return NO_TILE;
    }
    // Rows are 5.625 degrees high and columns 360 / n wide, as TileExtents has
    // them; the product before the quotient keeps 30 degrees of 12 columns at
    // exactly 1. The map's own cells are whole pixels and may differ by less
    // than one: this follows the extents that the status line shows.
    const int32_t row =
        std::min(static_cast<int32_t>((90.0 - latitude) / ROW_DEGREES), ROW_COUNT - 1);
    const int32_t n = TilesPerRow[row];
    const int32_t column = std::min(static_cast<int32_t>(longitude * n / 360.0), n - 1);
    return TileAtPlace(TilePlace{row, column});
}

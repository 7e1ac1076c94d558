// velmora-tiles make PICTURE OUT_tile.bin [--bounds W,S,E,N] [--tiles LIST]
// [--force]: a tile set made from a picture of the world, or of a part of it,
// saved as the window program saves.
#include "cli/cli.h"
#include "cli/tile_list.h"
#include "grid/tile_grid.h"
#include "planet/make_tile_set.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A finite decimal number, the whole of text.
bool ParseDegrees(const std::string& text, double& value) {
    // The character filter shuts out what strtod would accept besides decimals: leading spaces,
    // hexadecimal, "inf" and "nan". Empty text needs its own test, because strtod would stop at
    // its start, which is also its end, and it would pass as 0.
    if (text.empty() || text.find_first_not_of("+-.0123456789eE") != std::string::npos) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // "12-3" passes the filter, but strtod stops after 12, so end falls short of the text's end.
    // "1e999" is read whole but overflows to infinity, which isfinite refuses.
    return end == text.c_str() + text.size() && std::isfinite(value);
}

bool ParseBounds(const std::string& text, GeoBounds& bounds, std::string& message) {
    const std::vector<std::string> parts = SplitAtCommas(text);
    double value[4];
    // The count is tested first, so the four parts are indexed only when they exist.
    if (parts.size() != 4 || !ParseDegrees(parts[0], value[0]) ||
        !ParseDegrees(parts[1], value[1]) || !ParseDegrees(parts[2], value[2]) ||
        !ParseDegrees(parts[3], value[3])) {
        message = "--bounds takes WEST,SOUTH,EAST,NORTH in degrees, not '" + text + "'";
        return false;
    }
    bounds = {value[0], value[1], value[2], value[3]};
    // The limits themselves are allowed, so -180,-90,180,90 is the whole world. One side of each
    // value is enough here: the order checks below put WEST under EAST, which is at most 180, and
    // SOUTH under NORTH in the same way.
    if (bounds.west < -180 || bounds.east > 180 || bounds.south < -90 || bounds.north > 90) {
        message = "--bounds " + text +
                  ": longitudes lie in -180 .. 180 and latitudes in -90 .. 90 degrees";
        return false;
    }
    // 170,-10,-170,10 passes the range check but stops here, as 170 is not less than -170. Equal
    // values stop too, so bounds that pass have a width above zero.
    if (bounds.west >= bounds.east) {
        // The picture would have to wrap around 180 degrees, which no bounds say.
        message = "--bounds " + text +
                  ": WEST must be less than EAST (bounds across 180 degrees are not taken: "
                  "make each side of it as a picture of its own)";
        return false;
    }
    if (bounds.south >= bounds.north) {
        message = "--bounds " + text + ": SOUTH must be less than NORTH";
        return false;
    }
    return true;
}

std::string Count(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "stretched 8.0 times wider than high": how the bounds stretch a picture pixel.
std::string StretchText(double stretch) {
    // A stretch below 1 is inverted so that the number shown is never under 1: 0.125 reads
    // "stretched 8.0 times higher than wide". The stretch must be above 0.
    char text[96];
    std::snprintf(text, sizeof text, "stretched %.1f times %s",
                  stretch >= 1 ? stretch : 1 / stretch,
                  stretch >= 1 ? "wider than high" : "higher than wide");
    return text;
}

} // namespace

int RunMake(const CommandArgs& args) {
    MakeOptions options;
    std::string message;
    if (args.Has("--bounds")) {
        options.haveBounds = true;
        // A failed parse may leave bounds already filled in, but the return keeps such options
        // from reaching MakeTileSet.
        if (!ParseBounds(args.Value("--bounds", ""), options.bounds, message)) {
            return UsageError("make: " + message);
        }
    }
    // Without --tiles the list is not parsed and options.tiles keeps its default.
    if (args.Has("--tiles") && !ParseTileList(args.Value("--tiles", ""), options.tiles, message)) {
        return UsageError("make: " + message);
    }
    options.force = args.Has("--force");
    options.progress = MakeProgressBar(args, "make");
    const MakeResult result = MakeTileSet(args.operands[0], args.operands[1], options);
    // Every status but Made returns from the switch, so the lines after it run only for a finished
    // set. A bad output name counts as a usage error; the other failures go through Fail.
    switch (result.status) {
    case MakeStatus::Made:
        break;
    case MakeStatus::BadOutput:
        return UsageError("make: " + result.message);
    case MakeStatus::Exists:
        return Fail(result.message + "; --force replaces it");
    case MakeStatus::BadShape:
        return Fail(result.message +
                    "; a picture of a part of the world needs --bounds WEST,SOUTH,EAST,NORTH");
    case MakeStatus::OwnPicture:
    case MakeStatus::CannotRead:
    case MakeStatus::NoTile:
    case MakeStatus::Stopped: // the caller reports the interruption
    case MakeStatus::Failed:
        return Fail(result.message);
    }
    EndProgress(); // the summary goes on lines of its own, not after the bar
    // The note goes to stderr, which leaves stdout to the summary lines.
    if (result.stretch != 1) {
        std::fprintf(stderr,
                     "%s: note: the bounds' shape is not the picture's: its pixels are %s\n",
                     PROGRAM_NAME, StretchText(result.stretch).c_str());
    }
    PrintLine("made " + Count(result.made, "tile", "tiles") + " into " + result.description);
    if (result.partlyCovered > 0) {
        PrintLine("left out " + Count(result.partlyCovered, "tile", "tiles") +
                  " only partly covered by the bounds");
    }
    // Tiles left out for their content are named one by one, while those cut by the bounds are
    // only counted.
    if (!result.noFourColourBlock.empty()) {
        PrintLine("left out " + TileList(result.noFourColourBlock, true) +
                  ": every block holds a transparent pixel, and a tile set keeps only tiles "
                  "with an opaque block");
    }
    if (!result.transparent.empty()) {
        PrintLine("not made: " + TileList(result.transparent, true) +
                  (result.transparent.size() == 1 ? " is" : " are") + " wholly transparent");
    }
    return EXIT_SUCCEEDED;
}

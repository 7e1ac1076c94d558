// velmora-tiles render: the planet with the set's tiles as a PNG (see
// planet/planet_picture.h for the drawing, texture/png_file.h for the file).
#include "cli/cli.h"
#include "cli/earth_picture.h"
#include "fileio/file_io.h"
#include "fileio/file_problems.h"
#include "fileio/stop_request.h"
#include "map/bmp_file.h"
#include "registry/tile_registry.h"
#include "planet/planet_picture.h"
#include "texture/png_file.h"
#include "tileset/set_commit.h"
#include "tileset/tile_description.h"
#include "tileset/tile_image.h"
#include "tileset/tile_set_check.h"
#include "tileset/tile_set_load.h"
#include "tileset/tile_set_names.h"

#include <charconv>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// The --width value: digits only, no sign or spaces; -1 when it is not one.
int32_t ParseWidth(const std::string& text) {
    int32_t width = -1;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, width);
    if (text.empty() || text[0] == '-' || error != std::errc() || at != end ||
        width < PLANET_MIN_WIDTH || width > PLANET_MAX_WIDTH) {
        return -1;
    }
    return width;
}

std::string BmpErrorText(BmpError error, const std::string& path) {
    switch (error) {
    case BmpError::None:
        break;
    case BmpError::CannotOpen:
        return IsFolder(path)     ? "it is a folder, not a file"
               : PathExists(path) ? "it cannot be opened"
                                  : "no such file";
    case BmpError::ShortFileHeader:
        return "it is too short to be a BMP file";
    case BmpError::NotBmp:
        return "it is not a BMP file";
    case BmpError::BadInfoBlock:
        return "its BMP header is damaged";
    case BmpError::UnsupportedFormat:
        return "only uncompressed BMP files of 8 or 24 bits per pixel can be read";
    case BmpError::BadDimensions:
        return "its width or height is 0, negative or over 65536";
    case BmpError::ShortPixelData:
        return "it ends before its pixels do";
    }
    return "it cannot be read";
}

// Why the images of these tiles of the texture file could not be read.
std::string UnreadableMessage(const std::vector<int32_t>& tiles, const std::string& texture) {
    std::string reason;
    const FileHandle file = OpenRegularFile(texture);
    const int64_t size = file ? FileSize(file.get()) : -1;
    if (size < 0) {
        reason = UnreadableFileMessage(texture);
    } else {
        reason = texture + " ends before " +
                 (tiles.size() == 1 ? "its image does" : "their images do") + " (" +
                 std::to_string(size) + " bytes)";
    }
    return "cannot draw " + TileList(tiles) + ": " + reason;
}

// Why the picture cannot go to output: it is one of the files the render
// reads, whatever its spelling or links. Empty when it is none of them.
std::string OutputIsInput(const std::string& output, const std::string& description,
                          const std::string& texture, const std::string& background) {
    FileId target;
    if (!GetFileId(output, target)) {
        return {}; // nothing there yet
    }
    const auto is = [&](const std::string& path) {
        FileId id;
        return GetFileId(path, id) && id == target;
    };
    if (is(description) || is(texture)) {
        return "will not write the picture over the set's own file " + output;
    }
    if (!background.empty() && is(background)) {
        return "will not write the picture over its background picture " + output;
    }
    return {};
}

// The output's problem as a message: Exists suggests --force, which helps.
int FailToWrite(const std::string& output, PngResult result) {
    if (result == PngResult::TargetExists) {
        return Fail(output + " exists already; --force replaces it");
    }
    return Fail("cannot write " + output + ": " + PngResultText(result));
}

} // namespace

int RunRender(const CommandArgs& args) {
    const std::string& description = args.operands[0];
    const std::string& output = args.operands[1];

    PlanetOptions options;
    if (args.Has("--width")) {
        const std::string value = args.Value("--width", "");
        options.width = ParseWidth(value);
        if (options.width < 0) {
            return UsageError("render: --width must be a whole number from " +
                              std::to_string(PLANET_MIN_WIDTH) + " to " +
                              std::to_string(PLANET_MAX_WIDTH) + ", not '" + value + "'");
        }
    }
    options.grid = args.Has("--grid");
    const std::string background = args.Value("--background", "transparent");
    if (background.empty()) {
        return UsageError("render: --background must be transparent, white, earth or a BMP file");
    }
    const bool bmpBackground =
        background != "transparent" && background != "white" && background != "earth";

    // The cheap checks first: the set's description, the output, then the background.
    std::string message;
    if (!RecoverTileSet(description, message)) {
        return Fail(message);
    }
    {
        int64_t size = -1;
        const FileHandle file = OpenRegularFile(description, &size);
        if (!file) {
            return Fail(UnreadableFileMessage(description));
        }
        message = DescriptionLengthProblem(description, size);
        if (!message.empty()) {
            return Fail(message);
        }
    }
    const std::string texture = TexturePathFor(description);
    message = OutputIsInput(output, description, texture, bmpBackground ? background : "");
    if (!message.empty()) {
        return Fail(message);
    }
    MapPixels map;
    if (background == "white") {
        options.background = PlanetBackground::White;
    } else if (background == "earth") {
        if (!DecodeEarthPicture(map)) {
            return Fail("the built-in Earth picture cannot be read");
        }
        options.background = PlanetBackground::Map;
    } else if (bmpBackground) {
        BmpError error = BmpError::None;
        if (!ReadBmpMap(background, map, error)) {
            return Fail("cannot read the background picture " + background + ": " +
                        BmpErrorText(error, background));
        }
        options.background = PlanetBackground::Map;
    }
    options.map = &map;

    // Made before the picture is drawn: a folder that is missing or cannot
    // be written to fails now, not after minutes of drawing.
    PngFile png;
    const PngResult begun = BeginPngFile(output, args.Has("--force"), png);
    if (begun != PngResult::Written) {
        return FailToWrite(output, begun);
    }
    try {
        // A registry holds 1456 slots: too big for the stack.
        const auto registry = std::make_unique<TileRegistry>();
        // 0 for a set that holds no tile: its picture is the background alone.
        LoadTileSet(*registry, description, texture);
        std::vector<int32_t> unreadable;
        const PlanetPicture picture =
            RenderPlanet(*registry, options, &unreadable, MakeProgressBar(args, "render"));
        if (StopRequested()) {
            return EXIT_FAILED; // png removes its temporary file
        }
        if (!unreadable.empty()) {
            return Fail(UnreadableMessage(unreadable, texture));
        }
        const PngResult result =
            FinishPngFile(png, picture.pixels.data(), picture.width, picture.height);
        if (result != PngResult::Written) {
            return FailToWrite(output, result);
        }
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for a picture " + std::to_string(options.width) +
                    " pixels wide");
    }
    return EXIT_SUCCEEDED;
}

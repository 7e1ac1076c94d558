/*
 * Turns the arguments after the program's name into one command's run and an exit code.
 * RunVelmoraTiles answers help and version requests itself; otherwise it finds the command in a
 * table, has the remaining arguments split by that table entry, and calls the entry's function
 * with the result. Messages from Fail, UsageError and PrintLine pass through Printable, which
 * decodes UTF-8 to decide which bytes to escape. The progress functions share one file-wide bar,
 * so MakeProgressBar must set its label before drawing starts, and EndProgress must clear the line
 * before other text goes to stderr.
 */
#include "cli/cli.h"

#include "fileio/stop_request.h"
#include "tileset/tile_set_save.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Printed after the message of each usage error and as the first part of the help, so a change
// here shows in both.
constexpr const char* USAGE = "Usage:\n"
                              "velmora-tiles info    SET_tile.bin [--json]\n"
                              "velmora-tiles verify  SET_tile.bin [--seams] [--json]\n"
                              "velmora-tiles extract SET_tile.bin DIR [--name NAME] [--force]\n"
                              "velmora-tiles pack    OUT_tile.bin INPUT... [--force]\n"
                              "velmora-tiles render  SET_tile.bin OUT.png [--width W] [--grid] "
                              "[--background transparent|white|earth|FILE.bmp] [--force]\n"
                              "velmora-tiles make    PICTURE OUT_tile.bin [--bounds W,S,E,N] "
                              "[--tiles LIST] [--force]\n"
                              "velmora-tiles repair  SET_tile.bin OUT_tile.bin [--force]\n"
                              "velmora-tiles blend   SET_tile.bin OUT_tile.bin [--tiles LIST] "
                              "[--force]\n"
                              "velmora-tiles --help | --version\n";

// Follows USAGE in the help only; the leading newline leaves a blank line between the two.
// VELMORA_VERSION has to be a string literal, since it is joined to its neighbours at compile
// time.
constexpr const char* HELP_DETAILS =
    "\n"
    "velmora-tiles " VELMORA_VERSION ", the tile set tools of Velmora Tile Manager.\n"
    "A tile set is a description file SET_tile.bin and the texture file\n"
    "SET_tile.tex beside it.\n"
    "\n"
    "Commands:\n"
    "  info     show a set: its files, how many tiles it holds, its texture file's\n"
    "           length and its tiles by block kind\n"
    "  verify   check a set and list every problem, one a line; exit 1 when there is any\n"
    "           With --seams also every tile that does not continue its neighbours'\n"
    "           edges: turned or mirrored, in another tile's place, or unexplained\n"
    "  extract  write every tile of a set to DIR as a tile file NAME_9_NNNN.dds\n"
    "  pack     build a set from tile files, folders of tile files and other sets'\n"
    "           description files; a later input replaces an earlier one's tile.\n"
    "           Tile files are named exactly NAME_9_NNNN.dds (the extension in any\n"
    "           case); a folder's other files are ignored\n"
    "  render   draw the planet with the set's tiles over a background as a PNG of\n"
    "           W x W/2 pixels, the map's left edge at the left\n"
    "  make     make a set from a picture of the world (PNG, JPEG or BMP): twice\n"
    "           as wide as high, its left edge at 180 degrees west, north up; each\n"
    "           tile resampled from its own rectangle and encoded as DXT1\n"
    "  repair   write a new set OUT in which the tiles that verify --seams finds\n"
    "           turned, mirrored or in each other's places are put right,\n"
    "           losslessly; other bad seams are left as they are and counted\n"
    "  blend    write a new set OUT in which the tiles that verify --seams finds\n"
    "           differing in colour from their neighbours (or those of --tiles)\n"
    "           keep their detail but take their colours at their borders from\n"
    "           their neighbours; every other tile stays bit for bit as it was\n"
    "\n"
    "Options:\n"
    "  --json           print the result as one JSON object\n"
    "  --seams          verify: compare every tile's edges with its neighbours'\n"
    "  --name NAME      set name in the extracted files' names (default: the set's)\n"
    "  --force          replace files that exist already (never a file that the\n"
    "                   command reads)\n"
    "  --width W        width of the picture, 256 to 16384 pixels (default 2048)\n"
    "  --grid           draw the tile grid\n"
    "  --background B   transparent (default), white, earth (the built-in Earth\n"
    "                   picture) or a BMP file\n"
    "  --bounds W,S,E,N the picture shows only this part of the world (degrees,\n"
    "                   west and south negative); only the tiles wholly inside it\n"
    "                   are made\n"
    "  --tiles LIST     make or blend only these tiles, such as 0-11,700,1444-1455\n"
    "  --quiet          no progress bar (there is none either when stderr is not a\n"
    "                   terminal)\n"
    "\n"
    "Exit codes: 0 success; 1 the command failed or verify found problems;\n"
    "2 a usage error. Ctrl+C or SIGTERM stops a command, removes its temporary\n"
    "files and ends the program by that signal.\n";

// One command's row: ParseCommandArgs accepts only what is listed here, so an option missing from
// both lists is refused as unknown before run is called.
struct CommandEntry {
    const char* name;
    int (*run)(const CommandArgs& args);
    // The names also serve as the text of "missing ..." messages. The list must not be empty,
    // because the parser looks at its last element.
    std::vector<std::string_view> operands; // names; the last may end in "..." (one or more)
    std::vector<std::string_view> flags;
    std::vector<std::string_view> valued;
};

const std::vector<CommandEntry>& Commands() {
    // Built on the first call and kept for the rest of the run. The string views point at
    // literals, which live as long as the program. The usage and help texts are separate, so a new
    // command or option has to be added there as well.
    static const std::vector<CommandEntry> commands = {
        {"info", RunInfo, {"SET_tile.bin"}, {"--json", "--quiet"}, {}},
        {"verify", RunVerify, {"SET_tile.bin"}, {"--seams", "--json", "--quiet"}, {}},
        {"extract", RunExtract, {"SET_tile.bin", "DIR"}, {"--force", "--quiet"}, {"--name"}},
        {"pack", RunPack, {"OUT_tile.bin", "INPUT..."}, {"--force", "--quiet"}, {}},
        {"render",
         RunRender,
         {"SET_tile.bin", "OUT.png"},
         {"--grid", "--force", "--quiet"},
         {"--width", "--background"}},
        {"make",
         RunMake,
         {"PICTURE", "OUT_tile.bin"},
         {"--force", "--quiet"},
         {"--bounds", "--tiles"}},
        {"repair", RunRepair, {"SET_tile.bin", "OUT_tile.bin"}, {"--force", "--quiet"}, {}},
        {"blend", RunBlend, {"SET_tile.bin", "OUT_tile.bin"}, {"--force", "--quiet"}, {"--tiles"}},
    };
    return commands;
}

bool Contains(const std::vector<std::string_view>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Splits args by the command's table; a usage error's exit code, or -1.
int ParseCommandArgs(const CommandEntry& command, const std::vector<std::string>& args,
                     CommandArgs& parsed) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument count as operands, being shorter than two characters.
        // After "--" everything does, so a file whose name starts with a dash can still be given.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t equals = arg.find('=');
        // Without '=' the position is npos and the whole argument is the name. Only the first '='
        // splits: "--name=a=b" gives the name "--name" and the value "a=b".
        const std::string name = arg.substr(0, equals);
        if (parsed.Has(name)) {
            // The last of two would win silently: more likely a slip than meant.
            return UsageError(std::string(command.name) + ": option " + name + " given twice");
        }
        if (Contains(command.flags, name)) {
            if (equals != std::string::npos) {
                return UsageError(std::string(command.name) + ": option " + name +
                                  " takes no value");
            }
            // A flag is stored with an empty value, so Has finds it, and a second one is caught as
            // a repeat.
            parsed.options.emplace_back(name, "");
        } else if (Contains(command.valued, name)) {
            if (equals != std::string::npos) {
                parsed.options.emplace_back(name, arg.substr(equals + 1));
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like, so "--bounds -10,35,20,60"
                // works although the value starts with a dash. The increment keeps the loop from
                // reading the value again as an operand or option.
                parsed.options.emplace_back(name, args[++i]);
            } else {
                return UsageError(std::string(command.name) + ": option " + name +
                                  " needs a value");
            }
        } else {
            return UsageError(std::string(command.name) + ": unknown option " + name);
        }
    }
    const bool repeats = command.operands.back().ends_with("...");
    if (parsed.operands.size() < command.operands.size()) {
        // The number of operands given is the index of the first one missing: "pack out_tile.bin"
        // has one, so the message names operands[1], "INPUT...".
        return UsageError(std::string(command.name) + ": missing " +
                          std::string(command.operands[parsed.operands.size()]));
    }
    if (!repeats && parsed.operands.size() > command.operands.size()) {
        return UsageError(std::string(command.name) + ": unexpected argument '" +
                          parsed.operands[command.operands.size()] + "'");
    }
    // Exit codes are zero or more, so the caller can tell this from a usage error by its sign.
    return -1;
}

// Asks about stderr because the bar is drawn there; redirecting stdout to a file does not hide it.
bool StderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// The bar's state: the label shown and the last percentage drawn.
struct ProgressBar {
    std::string label;
    // Starts below every real percentage, so the first call draws even at 0%.
    int percent = -1;
    bool drawn = false;
};
ProgressBar Bar;

constexpr int BAR_WIDTH = 30;

void DrawProgress(int64_t done, int64_t total) {
    // An empty job counts as finished, which also avoids dividing by zero. The division rounds
    // down, so 999 of 1000 shows 99% and 100% appears only when done reaches total.
    const int percent =
        total > 0 ? static_cast<int>(std::clamp<int64_t>(done * 100 / total, 0, 100)) : 100;
    // Writes to the terminal only when the visible number changes, however often the function is
    // called.
    if (percent == Bar.percent) {
        return;
    }
    Bar.percent = percent;
    Bar.drawn = true;
    const int filled = percent * BAR_WIDTH / 100;
    // The carriage return puts the new bar over the old one. The percentage is padded to three
    // digits so the line keeps its length: 50% gives 15 marks and 15 spaces.
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", Bar.label.c_str(), std::string(filled, '#').c_str(),
                 std::string(BAR_WIDTH - filled, ' ').c_str(), percent);
    std::fflush(stderr);
}

} // namespace

bool CommandArgs::Has(std::string_view option) const {
    return std::any_of(options.begin(), options.end(),
                       [&](const auto& entry) { return entry.first == option; });
}

// Searches from the end, so the last entry would count if an option occurred twice. A flag that is
// present yields its empty value, not the fallback.
std::string CommandArgs::Value(std::string_view option, const std::string& fallback) const {
    for (auto entry = options.rbegin(); entry != options.rend(); ++entry) {
        if (entry->first == option) {
            return entry->second;
        }
    }
    return fallback;
}

namespace {

// The length of the valid UTF-8 sequence at text[i] (its code point in
// point), or 0 when the byte there starts none: a stray continuation byte,
// an overlong form, a surrogate, beyond U+10FFFF or cut short.
size_t Utf8SequenceAt(std::string_view text, size_t i, uint32_t& point) {
    const auto byte = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    uint32_t smallest = 0;
    // Lead bytes 0xC0 and 0xC1 could only begin overlong forms, and those from 0xF5 up would
    // exceed U+10FFFF, so both fall through to 0 along with stray continuation bytes.
    if (byte < 0x80) {
        point = byte;
        return 1;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        length = 2, smallest = 0x80, point = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        length = 3, smallest = 0x800, point = byte & 0x0Fu;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        length = 4, smallest = 0x10000, point = byte & 0x07u;
    } else {
        return 0;
    }
    // Checked before the loop so that it never reads past the end of the text.
    if (text.size() - i < length) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: 0xC5 0x9B gives 5 << 6 | 0x1B, which is U+015B.
        point = point << 6 | (next & 0x3Fu);
    }
    // These cases pass the byte checks and show only in the decoded value: E0 80 8A decodes to
    // 0x0A, below the 0x800 that three bytes must reach, and ED A0 80 decodes to the surrogate
    // 0xD800.
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    return point < smallest || surrogate || point > 0x10FFFF ? 0 : length;
}

} // namespace

std::string Printable(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    const auto escape = [&](unsigned char byte) {
        constexpr const char* HEX = "0123456789abcdef";
        shown += "\\x";
        shown += HEX[byte >> 4];
        shown += HEX[byte & 0xF];
    };
    for (size_t i = 0; i < text.size();) {
        uint32_t point = 0;
        const size_t length = Utf8SequenceAt(text, i, point);
        // A byte that is no part of a character is escaped alone: an 8-bit
        // terminal would take a stray 0x9b for CSI.
        if (length == 0) {
            escape(static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        // Judged by code point, not by byte: 0x9B is a valid continuation byte in U+015B, which
        // stays readable, while C2 9B is the control U+009B and has both bytes escaped.
        const bool control = point < 0x20 || (point >= 0x7F && point <= 0x9F);
        for (size_t k = 0; k < length; ++k) {
            if (control) {
                escape(static_cast<unsigned char>(text[i + k]));
            } else {
                shown += text[i + k];
            }
        }
        i += length;
    }
    return shown;
}

void PrintLine(const std::string& line) {
    // The newline is added outside Printable, which would turn it into "\x0a".
    std::printf("%s\n", Printable(line).c_str());
}

int Fail(const std::string& message) {
    // Clears the bar first, so the message starts on an empty line.
    EndProgress();
    if (!StopRequested()) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM_NAME, Printable(message).c_str());
    }
    return EXIT_FAILED;
}

int UsageError(const std::string& message) {
    EndProgress();
    // USAGE is printed as it is, since Printable would escape its line breaks.
    std::fprintf(stderr, "%s: %s\n%s", PROGRAM_NAME, Printable(message).c_str(), USAGE);
    return EXIT_USAGE;
}

std::string TileList(const std::vector<int32_t>& tiles, bool fourDigits) {
    constexpr size_t NAMED = 5;
    const auto number = [&](int32_t tile) {
        char text[16];
        std::snprintf(text, sizeof text, fourDigits ? "%04d" : "%d", static_cast<int>(tile));
        return std::string(text);
    };
    std::string text = tiles.size() == 1 ? "tile " : "tiles ";
    // Six tiles are all named, because "and 1 more" would take the place of the sixth number.
    // Seven give five names and "and 2 more".
    const size_t named = tiles.size() <= NAMED + 1 ? tiles.size() : NAMED;
    for (size_t i = 0; i < named; ++i) {
        if (i > 0) {
            // "and" joins the last number only when the list is complete; otherwise it is kept for
            // the "more" part.
            text += i + 1 == named && named == tiles.size() ? " and " : ", ";
        }
        text += number(tiles[i]);
    }
    if (named < tiles.size()) {
        text += " and " + std::to_string(tiles.size() - named) + " more";
    }
    return text;
}

ProgressFunction MakeProgressBar(const CommandArgs& args, const char* label) {
    if (args.Has("--quiet") || !StderrIsTerminal()) {
        return {};
    }
    // Resets the percentage and the drawn mark as well as the label, so a new bar does not inherit
    // the state of an earlier one.
    Bar = ProgressBar{label};
    return DrawProgress;
}

void EndProgress() {
    if (Bar.drawn) {
        // The 8 covers what surrounds the label and the bar: " [" and "] " with two characters
        // each and four for the percentage. Changing the format in DrawProgress means changing
        // this too, or remains stay on the line.
        const size_t width = Bar.label.size() + BAR_WIDTH + 8;
        std::fprintf(stderr, "\r%s\r", std::string(width, ' ').c_str());
        std::fflush(stderr);
    }
    // Clearing the drawn mark makes a second call harmless, as when Fail runs after the bar has
    // already been ended.
    Bar = ProgressBar{};
}

int RunVelmoraTiles(const std::vector<std::string>& args) {
    if (args.empty()) {
        return UsageError("no command given");
    }
    // --help anywhere before "--" wins, as with most tools.
    const auto optionsEnd = std::find(args.begin(), args.end(), "--");
    // The search covers option values too, so "extract SET_tile.bin DIR --name --help" prints the
    // help.
    if (std::find(args.begin(), optionsEnd, "--help") != optionsEnd ||
        std::find(args.begin(), optionsEnd, "-h") != optionsEnd) {
        std::fputs(USAGE, stdout);
        std::fputs(HELP_DETAILS, stdout);
        // Flushing here brings out a write error while the exit code can still report it.
        return std::fflush(stdout) == 0 ? EXIT_SUCCEEDED : EXIT_FAILED;
    }
    if (args[0] == "--version") {
        if (args.size() > 1) {
            return UsageError("unexpected argument '" + args[1] + "'");
        }
        std::printf("%s %s\n", PROGRAM_NAME, VELMORA_VERSION);
        return std::fflush(stdout) == 0 ? EXIT_SUCCEEDED : EXIT_FAILED;
    }
    for (const CommandEntry& command : Commands()) {
        if (args[0] != command.name) {
            continue;
        }
        CommandArgs parsed;
        const int usage = ParseCommandArgs(
            command, std::vector<std::string>(args.begin() + 1, args.end()), parsed);
        if (usage >= 0) {
            return usage;
        }
        // Scratch copies that killed runs left are of use to nobody; this
        // run's own go once its command is done, stopped or not.
        RemoveStaleScratchFiles();
        const int result = command.run(parsed);
        // Runs before the stop check, so an interrupted command's scratch files go as well.
        RemoveScratchFiles();
        EndProgress();
        // A stop request outranks the command's own result, even if the command returned success.
        if (StopRequested()) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s: interrupted\n", PROGRAM_NAME);
            return EXIT_INTERRUPTED;
        }
        // Output that could not be written (a full disk, a closed pipe) is a failure.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            return Fail("cannot write the output");
        }
        return result;
    }
    if (args[0].starts_with("-")) {
        return UsageError("unknown option " + args[0]);
    }
    return UsageError("unknown command '" + args[0] + "'");
}

// velmora-tiles: the tile set tools on the command line. One program with
// subcommands (info, verify, extract, pack, render, make, repair, blend);
// results on stdout, diagnostics on stderr as "velmora-tiles: <message>", exit
// codes 0 (success), 1 (the command failed, or verify found problems) and 2
// (a usage error, with the usage on stderr). Each command is a thin front end
// over one function of the portable core. A stop request (Ctrl+C, SIGTERM:
// see stop_signals.h) ends the command early, its temporary files removed,
// with "velmora-tiles: interrupted".
#pragma once

#include "tileset/progress.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int EXIT_SUCCEEDED = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
// A command that was stopped: 128 + SIGINT, as a shell reports Ctrl+C.
constexpr int EXIT_INTERRUPTED = 130;

constexpr const char* PROGRAM_NAME = "velmora-tiles";

// The command line after the command's name, split by the command's table of
// options: "--name value" and "--name=value" for options that take a value,
// "--name" for flags; "--" ends the options.
struct CommandArgs {
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, std::string>> options; // in the order given

    bool Has(std::string_view option) const;
    // The value given for option (an option may be given once), or fallback.
    std::string Value(std::string_view option, const std::string& fallback) const;
};

// Runs the program on the arguments after the program's name; the exit code
// (EXIT_INTERRUPTED once StopRequested()).
int RunVelmoraTiles(const std::vector<std::string>& args);

// text with every control character shown as \xHH ("\x0a" for a newline):
// the C0 controls, DEL and the C1 controls (U+0080..U+009F, as UTF-8, each
// byte), and every byte that is no part of a valid UTF-8 character (a Latin-1
// 0x9b alone), so that a file name cannot break a line or steer the terminal.
// Every other character, backslashes included, stays as it is.
std::string Printable(std::string_view text);

// Printable(line) and a newline on stdout: every summary line that names a path.
void PrintLine(const std::string& line);

// "velmora-tiles: <message>" on stderr, the message Printable; returns
// EXIT_FAILED. Prints nothing once a stop was requested: the program says
// "interrupted" instead.
int Fail(const std::string& message);

// "velmora-tiles: <message>" and the usage on stderr; returns EXIT_USAGE.
int UsageError(const std::string& message);

// "tile 7" or "tiles 3, 4, 5, 6, 8 and 12 more": up to five named, or six
// when they are all; with fourDigits as "tile 0007".
std::string TileList(const std::vector<int32_t>& tiles, bool fourDigits = false);

// A progress bar on stderr labelled with the command, when stderr is a
// terminal and --quiet was not given; otherwise an empty function. Each call
// redraws the bar; EndProgress clears its line.
ProgressFunction MakeProgressBar(const CommandArgs& args, const char* label);
void EndProgress();

// The commands; each gets its operands and options checked against its table.
int RunInfo(const CommandArgs& args);
int RunVerify(const CommandArgs& args);
int RunExtract(const CommandArgs& args);
int RunPack(const CommandArgs& args);
int RunRender(const CommandArgs& args);
int RunMake(const CommandArgs& args);
int RunRepair(const CommandArgs& args);
int RunBlend(const CommandArgs& args);

// velmora-tiles: the tile set tools on the command line. One program with
// subcommands (info, verify, extract, pack, render); results on stdout,
// diagnostics on stderr as "velmora-tiles: <message>", exit codes 0 (success),
// 1 (the command failed, or verify found problems) and 2 (a usage error, with
// the usage on stderr). Each command is a thin front end over one function of
// the portable core.
#pragma once

#include "tileset/progress.h"

#include <string>
#include <string_view>
#include <vector>

constexpr int EXIT_SUCCEEDED = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

constexpr const char* PROGRAM_NAME = "velmora-tiles";

// The command line after the command's name, split by the command's table of
// options: "--name value" and "--name=value" for options that take a value,
// "--name" for flags; "--" ends the options.
struct CommandArgs {
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, std::string>> options; // in the order given

    bool Has(std::string_view option) const;
    // The last value given for option, or fallback.
    std::string Value(std::string_view option, const std::string& fallback) const;
};

// Runs the program on the arguments after the program's name; the exit code.
int RunVelmoraTiles(const std::vector<std::string>& args);

// "velmora-tiles: <message>" on stderr; returns EXIT_FAILED.
int Fail(const std::string& message);

// "velmora-tiles: <message>" and the usage on stderr; returns EXIT_USAGE.
int UsageError(const std::string& message);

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

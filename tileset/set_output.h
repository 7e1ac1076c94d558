// The set a command is about to write (pack, make), checked before the command
// reads its inputs, so that one that cannot write fails at once: the path ends
// in ".bin" (any case), fits the save's limit, lies in a folder that exists,
// and names no existing file unless force (and then only files that can be
// replaced). The save checks all of it again under the set's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class SetOutputCheck {
    Ready,
    BadOutput, // the path does not end in ".bin"
    Exists,    // a file stands at the set's names and force was not given
    Failed,    // the message says why
};

struct SetOutput {
    std::string base;        // up to and including the extension's dot, as Save gets it
    std::string description; // base + "bin"
    std::string texture;     // base + "tex"
};

// True when the path's title has the extension ".bin", in any case.
bool HasBinExtension(const std::string& path);

// Fills output from outPath and checks it; message says why when not Ready.
SetOutputCheck CheckSetOutput(const std::string& outPath, bool force, SetOutput& output,
                              std::string& message);

// True when the output's description or texture file is one of the two files
// of the set inPath (a description file), by the file system's identity
// rather than the spelling: a command that reads a set never writes over it.
bool WritesOverSet(const SetOutput& output, const std::string& inPath);

// "tile 12" or "tiles 12, 700", for messages about tiles of a set.
std::string TileNumbers(const std::vector<int32_t>& tiles);

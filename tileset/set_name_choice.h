// The set that a name typed into the Save tile set dialog gives. A set's
// files are "<set>_tile.bin" and "<set>_tile.tex"; a user types the set's
// name, its description file's name, or something between, and the dialog
// may have added its default extension ".bin" to a name typed without one.
#pragma once

#include <string>
#include <string_view>

// The base path of the set (up to and including the dot before "bin" and
// "tex") for the chosen path: "Q_tile.bin" (any case) gives "Q_tile."; "Q",
// "Q_tile" and "Q.bin" give "Q_tile." too; a title with another extension
// keeps its name up to that extension's dot ("Moon.set" gives "Moon.").
std::string SetBasePathForChosenName(std::string_view chosen);

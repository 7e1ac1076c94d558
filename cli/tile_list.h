// Lists of tiles on the command line, as make and blend take them with
// --tiles: "0-11,700,1444-1455", tile numbers 0 .. 1455 and ranges of them,
// both ends included.
#pragma once

#include <string>
#include <vector>

// Splits text at commas; empty parts are kept, to be refused.
std::vector<std::string> SplitAtCommas(const std::string& text);

// tiles receives TILE_COUNT flags, true for every tile the list names. False,
// with message saying what is wrong ("--tiles ...: ..."), when a part is no
// tile number or range of them, or a range runs backwards.
bool ParseTileList(const std::string& text, std::vector<bool>& tiles, std::string& message);

// Text of the status line under the navigator map: the tile under the mouse with
// its longitude and latitude bounds, and the registry's loaded and active counts.
// Single-byte text in code page 1252; the degree sign is the byte 0xB0.
// The longest text that can arise has 120 characters.
#pragma once

#include <cstdint>
#include <string>

// currentTile is a tile index, or any negative value for "no tile under the mouse".
std::string FormatStatusText(int32_t currentTile, int32_t loadedCount, int32_t activeCount);

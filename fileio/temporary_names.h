// Names of temporary files beside the file that they become: the target's
// own title, cut where needed, so that a temporary's name fits wherever the
// target's does. File systems take names of up to 255 bytes (of UTF-8, on
// POSIX) or 255 UTF-16 units (on Windows, never more than the UTF-8 bytes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr size_t FILE_NAME_MAX_BYTES = 255;

// title, cut to at most maxBytes before a character that would not fit whole
// (at the byte, where title is no UTF-8 there).
std::string_view CutTitle(std::string_view title, size_t maxBytes);

// The start of a temporary file's name for the target titled title, to which
// up to tailBytes more are added: the title, cut so that the whole stays
// within FILE_NAME_MAX_BYTES. The same title gives the same stem, so that a
// later run knows the temporary files that a killed one left.
std::string TemporaryStem(std::string_view title, size_t tailBytes);

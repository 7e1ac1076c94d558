// Whether a set's files are whole, told from the files alone: what recovery
// asks when no journal says which file is which.
#pragma once

#include <cstdint>
#include <string>

// How many images the description file at path lists, or -1 when it is no
// whole description (not a regular file of at least 11648 bytes).
int32_t DescribedImageCount(const std::string& description);

// True when texture is a regular file exactly as long as the images that the
// whole description file lists.
bool TextureFitsDescription(const std::string& texture, const std::string& description);

// True when path is an empty regular file or one that starts as a tile image
// does ("DDS "): what a texture file of this program's looks like.
bool LooksLikeTexture(const std::string& path);

// True when path is a regular file no longer than a description whose every
// whole entry could be one (a chunk index from -1 to 1455 and block flags from
// 1 to 3): a description file of this program's, or the start of one.
bool LooksLikeDescription(const std::string& path);

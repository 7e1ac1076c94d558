// Thumbnails of tile images: the picture area-averaged into a rectangle of any
// size. Every target pixel is the average of the picture over the part of it
// that the pixel covers (exact fractional coverage, a box filter), weighted by
// alpha: transparent pixels add to the coverage but not to the colour, so a
// cell half transparent comes out half transparent in its opaque pixels'
// colour, not darkened.
//
// The blocks are never decoded into a picture: a block that falls inside one
// target pixel adds its palette times how often each index occurs, and only
// blocks that straddle target pixels are walked pixel by pixel.
#pragma once

#include <cstdint>

// Writes width * height pixels (0xAARRGGBB, alpha not premultiplied) row by row
// to out. width and height must be at least 1.
void MakeThumbnail(const uint8_t* image, int32_t width, int32_t height, uint32_t* out);

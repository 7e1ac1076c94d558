// Thumbnails of tile images: the picture area-averaged into a rectangle of any
// size. Every target pixel is the average of the picture over the part of it
// that the pixel covers (exact fractional coverage, a box filter), weighted by
// alpha: transparent pixels add to the coverage but not to the colour, so a
// cell half transparent comes out half transparent in its opaque pixels'
// colour, not darkened.
//
// Along an axis where the target has no more pixels than the picture has
// blocks (a map cell of 15 x 15 from 64 x 64 blocks), the average is taken over
// the blocks' means, as the picture's quarter-size mip level holds them: a block
// that straddles two target pixels gives each its mean in proportion. Along an
// axis where the target has more pixels, every pixel counts on its own.
//
// The blocks are never decoded into pixels: a block's sum comes from its two
// colours and how often each index occurs (see thumbnail.cpp), so a map's
// worth of thumbnails costs little more than reading the texture file.
#pragma once

#include "tileset/dds_header.h"

#include <cstdint>
#include <list>
#include <vector>

// How the blocks of a picture of one size fall into a target of one size;
// made once and used for every image of those sizes.
struct ThumbnailPlan {
    // The pixels of one block that give the same weight to one target pixel.
    struct Part {
        uint32_t target; // target pixel, y * width + x
        uint32_t mask;   // the part's pixels in the block's index word, 2 bits each
        uint32_t weight; // each pixel's weight in the target pixel
        uint32_t pixels; // how many pixels the part holds
    };
    PictureSize picture{0, 0};
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> blockFirst; // parts of block n: [blockFirst[n], blockFirst[n + 1])
    std::vector<Part> parts;
};

// width and height at least 1.
ThumbnailPlan MakeThumbnailPlan(PictureSize picture, int32_t width, int32_t height);

// Writes plan.width * plan.height pixels (0xAARRGGBB, alpha not premultiplied)
// row by row to out. The plan must be made for the image's picture size,
// TilePictureSize(ReadDdsHeader(image)).
void MakeThumbnail(const uint8_t* image, const ThumbnailPlan& plan, uint32_t* out);

// The same with a plan made for this call.
void MakeThumbnail(const uint8_t* image, int32_t width, int32_t height, uint32_t* out);

// True when plan was made for that picture size and that target size.
bool PlanMatches(const ThumbnailPlan& plan, PictureSize picture, int32_t width, int32_t height);

// Plans made as they are first asked for, one for each picture size and
// target size met; a list, so a plan handed out stays where it is while
// others are added.
using ThumbnailPlans = std::list<ThumbnailPlan>;
const ThumbnailPlan& PlanFor(ThumbnailPlans& plans, PictureSize picture, int32_t width,
                             int32_t height);

// The picture read band by band on the calling thread while every core
// resamples and encodes the tiles of a plan. A band is a run of picture rows
// bounded in bytes (at least one row), handed to every planned tile whose
// footprint it touches; each tile takes its bands in order, carrying its sums
// from one to the next (tile_sums.h), and is encoded as soon as its last row
// is in. Memory follows the bands in flight and the tiles open at once, not
// the picture or the bounds; the tiles come out the same, byte for byte,
// however the rows are cut and however many threads there are.
#pragma once

#include "planet/make_tile_set.h"
#include "planet/tile_plan.h"
#include "texture/dxt1_encode.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct EncodedTile {
    int32_t tile = 0;
    std::unique_ptr<uint8_t[]> image; // TILE_IMAGE_BYTES
    TileEncoding encoding;
};

// The bytes of a band of picture rows when the caller names none.
constexpr int64_t DEFAULT_BAND_BYTES = int64_t{4} << 20;

struct PipelineInput {
    PictureRows* picture = nullptr;
    PictureFrame frame;
    const TilePlan* plan = nullptr;
    int64_t bandBytes = DEFAULT_BAND_BYTES;
    ProgressFunction progress; // each picture row read and each tile made is a step
    int64_t progressTotal = 0;
    // Takes the tiles encoded so far, on the calling thread; false with a
    // message ends the make.
    std::function<bool(std::vector<EncodedTile>& tiles, std::string& message)> stage;
};

enum class PipelineEnd {
    Done,
    Stopped,     // StopRequested()
    CannotRead,  // the picture's read failed (message says why)
    OutOfMemory, // a tile's sums or image could not be had
    StageFailed, // stage said no (message says why)
};

// Reads the whole picture and makes every tile of the plan.
PipelineEnd ResampleAndEncode(const PipelineInput& input, std::string& message);

// velmora-tiles verify and info on a tile set made of the input. The input
// is cut in two: its first 4 bytes, little-endian, give the description
// file's length (bit 31 set: there is no texture file), capped at what
// follows; the next that many bytes are F_tile.bin and the rest F_tile.tex.
// An input of fewer than 4 bytes is a description file alone. The command's
// stdout goes to /dev/null; run with -close_fd_mask=2 to silence its stderr
// (libFuzzer's and the sanitizers' reports still show).
#include "cli/cli.h"
#include "fuzz/fuzz_support.h"
#include "grid/tile_grid.h"
#include "tileset/tile_description.h"
#include "tileset/tile_set_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr uint32_t NO_TEXTURE_BIT = 0x80000000;

// What the header promises of the list: the whole file's problems around
// the tiles', the tiles' in file order, each naming its tile; a short
// description gives description-size alone; a chunk below -1 gives
// chunk-range and nothing more for its tile.
void CheckProblems(const TileSetCheck& check, const uint8_t* description, size_t length) {
    fuzz::Check(check.read, "a regular file is read");
    const auto& problems = check.problems;
    const bool sized = length == DESCRIPTION_FILE_BYTES;
    fuzz::Check(sized == (problems.empty() || problems[0].kind != ProblemKind::DescriptionSize),
                "description-size exactly when the length is wrong");
    if (length < DESCRIPTION_FILE_BYTES) {
        fuzz::Check(problems.size() == 1 && check.tilesPresent == 0,
                    "a short description has no entries");
        return;
    }
    DescriptionBytes bytes;
    std::copy_n(description, bytes.size(), bytes.begin());
    const std::vector<TileSetEntry> entries = EntriesInFileOrder(bytes);
    std::vector<size_t> place(TILE_COUNT);
    int32_t present = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        place[static_cast<size_t>(entries[i].tile)] = i;
        present += entries[i].entry.chunkIndex != NO_CHUNK ? 1 : 0;
    }
    fuzz::Check(check.tilesPresent == present, "every present entry is counted");

    size_t lastPlace = 0;
    for (size_t i = 0; i < problems.size(); ++i) {
        const TileSetProblem& problem = problems[i];
        fuzz::Check(!problem.message.empty(), "every problem says what is wrong");
        if (problem.kind == ProblemKind::DescriptionSize) {
            fuzz::Check(problem.tile == NO_TILE && i == 0, "description-size comes first");
            continue;
        }
        if (problem.kind == ProblemKind::TextureLong) {
            fuzz::Check(problem.tile == NO_TILE && i + 1 == problems.size(),
                        "texture-long comes last");
            continue;
        }
        fuzz::Check(IsValidTile(problem.tile), "a tile's problem names the tile");
        const size_t at = place[static_cast<size_t>(problem.tile)];
        fuzz::Check(at >= lastPlace, "tiles' problems come in file order");
        lastPlace = at;
        const int32_t chunk = entries[at].entry.chunkIndex;
        fuzz::Check(chunk != NO_CHUNK, "only present tiles have problems");
        fuzz::Check((problem.kind == ProblemKind::ChunkRange) == (chunk < NO_CHUNK),
                    "chunk-range exactly for chunks below -1");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Results are printed on every run: to nowhere, cheaply. libFuzzer writes
    // nothing to stdout.
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) {
        std::perror("fuzz_verify: cannot silence stdout");
        return 1;
    }
    close(null);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t descriptionBytes = size;
    bool hasTexture = true;
    if (size >= 4) {
        const uint32_t header = uint32_t{data[0]} | uint32_t{data[1]} << 8 |
                                uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
        data += 4;
        size -= 4;
        hasTexture = (header & NO_TEXTURE_BIT) == 0;
        descriptionBytes = std::min<size_t>(header & ~NO_TEXTURE_BIT, size);
    }
    const std::string path = fuzz::WriteScratchFile("F_tile.bin", data, descriptionBytes);
    const std::string texturePath = fuzz::ScratchPath("F_tile.tex");
    if (hasTexture) {
        fuzz::WriteScratchFile("F_tile.tex", data + descriptionBytes, size - descriptionBytes);
    } else {
        std::remove(texturePath.c_str());
    }

    const TileSetCheck check = CheckTileSet(path, texturePath);
    CheckProblems(check, data, descriptionBytes);
    const int verified = check.problems.empty() ? EXIT_SUCCEEDED : EXIT_FAILED;
    fuzz::Check(RunVelmoraTiles({"verify", path}) == verified, "verify's exit code");
    fuzz::Check(RunVelmoraTiles({"verify", path, "--json", "--quiet"}) == verified,
                "verify --json's exit code");

    // info --json is left out: it builds 1456 JSON objects from the same
    // facts, a few times the cost of all the rest.
    const int informed = descriptionBytes >= DESCRIPTION_FILE_BYTES ? EXIT_SUCCEEDED : EXIT_FAILED;
    fuzz::Check(RunVelmoraTiles({"info", path}) == informed, "info's exit code");
    return 0;
}

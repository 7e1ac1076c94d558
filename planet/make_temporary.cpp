#include "planet/make_temporary.h"

#include "fileio/file_io.h"
#include "tileset/set_files.h"
#include "tileset/set_temporary.h"
#include "tileset/tile_set_names.h"

PictureOptions PictureOptionsBeside(const std::string& outPath) {
    PictureOptions options;
    // Named as the set's files are spelt on disk, as the recovery that removes
    // a killed make's file names them (letter case may differ on Windows).
    const std::string description = SetBasePathAsOnDisk(SetBasePathOf(outPath)) + "bin";
    options.temporaryPrefix = SetTemporaryPrefix(description) + std::to_string(CurrentProcessId());
    return options;
}

#include "planet/make_temporary.h"

#include "fileio/file_io.h"
#include "tileset/set_temporary.h"

PictureOptions PictureOptionsBeside(const std::string& outPath) {
    PictureOptions options;
    options.temporaryPrefix = SetTemporaryPrefix(outPath) + std::to_string(CurrentProcessId());
    return options;
}

/*
 * Splits the path by the title's length, so whatever precedes the title goes unchanged before the
 * shortened title.
 */
#include "tileset/set_temporary.h"

#include "fileio/temporary_names.h"
#include "tileset/tile_set_names.h"

std::string SetTemporaryPrefix(const std::string& descriptionPath) {
    const std::string_view title = FileTitleOf(descriptionPath);
    const std::string folder = descriptionPath.substr(0, descriptionPath.size() - title.size());
    return folder + TemporaryStem(title, SET_TEMPORARY_TAIL_BYTES) + ".velmora-";
}

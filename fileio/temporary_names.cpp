#include "fileio/temporary_names.h"

std::string_view CutTitle(std::string_view title, size_t maxBytes) {
    if (title.size() <= maxBytes) {
        return title;
    }
    // Back over the continuation bytes (10xxxxxx) of the character that the
    // cut would split; a character has at most three of them.
    size_t cut = maxBytes;
    for (int n = 0; n < 3 && cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80;
         ++n) {
        --cut;
    }
    if ((static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) {
        cut = maxBytes; // no character starts near the cut: not UTF-8, cut the bytes
    }
    return title.substr(0, cut);
}

std::string TemporaryStem(std::string_view title, size_t tailBytes) {
    const size_t room = tailBytes < FILE_NAME_MAX_BYTES ? FILE_NAME_MAX_BYTES - tailBytes : 0;
    return std::string(CutTitle(title, room));
}

#include "tileset/set_name_choice.h"

#include "tileset/tile_set_names.h"

namespace {

constexpr std::string_view TILE_PART = "_tile";
constexpr std::string_view BIN_EXTENSION = "bin";

// ASCII case folding only: no locale decides what a file name is.
bool SameIgnoringCase(std::string_view text, std::string_view lowerCase) {
    if (text.size() != lowerCase.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lowerCase[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string SetBasePathForChosenName(std::string_view chosen) {
    const bool hasExtension = FileTitleOf(chosen).find('.') != std::string_view::npos;
    const size_t extension = ExtensionOffset(chosen);
    // Another extension than "bin" was typed on purpose: the set is named up to it.
    if (hasExtension && !SameIgnoringCase(chosen.substr(extension), BIN_EXTENSION)) {
        return std::string(chosen.substr(0, extension));
    }
    // "Q" or "Q.bin" (the dialog's default extension, or typed) names the set Q.
    const std::string_view stem = hasExtension ? chosen.substr(0, extension - 1) : chosen;
    const bool hasTilePart =
        stem.size() >= TILE_PART.size() &&
        SameIgnoringCase(stem.substr(stem.size() - TILE_PART.size()), TILE_PART);
    return std::string(stem) + (hasTilePart ? "" : std::string(TILE_PART)) + ".";
}

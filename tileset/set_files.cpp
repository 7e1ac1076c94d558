/*
 * Derives the names of a tile set's files from one base path, which ends in its extension's dot,
 * and words the messages about them. SetBasePathOf cuts that base from a description path,
 * SetBasePathAsOnDisk adapts its letter case to the files present, and SetFileNamesFor appends the
 * extensions, so the case must be settled before the names are made.
 */
#include "tileset/set_files.h"

#include "fileio/system_error.h"
#include "tileset/tile_set_names.h"

SetFileNames SetFileNamesFor(const std::string& basePath) {
    SetFileNames names;
    names.description = basePath + "bin";
    names.texture = basePath + "tex";
    names.newTexture = basePath + "ntx";
    names.newDescription = basePath + "nbn";
    names.oldTexture = basePath + "otx";
    names.journal = basePath + "jnl";
    names.newJournal = basePath + "njl";
    names.staging = basePath + "stg";
    names.lock = basePath + "lck";
    // Cuts the title off the end and keeps the separator: "/d/Q_tile." gives "/d/", and a bare
    // "Q_tile." gives "".
    names.folder = basePath.substr(0, basePath.size() - FileTitleOf(basePath).size());
    return names;
}

std::vector<std::string> AllSetFileNames(const SetFileNames& names) {
    return {names.description,    names.texture,    names.newTexture,
            names.newDescription, names.oldTexture, names.journal,
            names.newJournal,     names.staging,    names.lock};
}

std::string SetBasePathAsOnDisk(const std::string& basePath) {
    for (const char* extension : {"bin", "tex"}) {
        const std::string path = basePath + extension;
        const std::string spelled = ExistingSpellingOf(path);
        if (spelled != path) {
            // The 3 is the length of "bin" and "tex"; an extension of another length in the loop
            // would break this cut.
            return spelled.substr(0, spelled.size() - 3);
        }
        if (PathExists(path)) {
            break; // spelled as given
        }
    }
    return basePath;
}

std::string SetBasePathOf(const std::string& descriptionPath) {
    return descriptionPath.substr(0, ExtensionOffset(descriptionPath));
}

std::string SetBusyMessage(const SetFileNames& names) {
    return names.description + " is being written by another program";
}

std::string FailureMessage(const char* verb, const std::string& path) {
    const std::string cause = LastFileErrorText();
    return std::string(verb) + " " + path + (cause.empty() ? "" : ": " + cause);
}

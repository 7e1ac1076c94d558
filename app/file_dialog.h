// The open and save dialogs of the program's commands: one description and
// pattern pair as the filter, an initial file name, and on return the chosen
// path with the offsets of its file title and extension. The dialogs are the
// wide ones; names and paths come back as UTF-8.
#pragma once

#include <windows.h>

#include <string>

// Room, in UTF-16 units, of every file-name buffer handed to a dialog: enough
// for paths well beyond the old 260-character limit.
constexpr size_t FILE_NAME_BUFFER_SIZE = 1024;

// Open dialogs that accept only an existing file in an existing folder.
constexpr DWORD OPEN_EXISTING_FLAGS =
    OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;

struct FileDialogSetup {
    const char* title;
    const char* filterDescription;
    const char* filterPattern;
    DWORD flags;
    bool save;                              // save dialog instead of open dialog
    const char* defaultExtension = nullptr; // added to a name typed without one
};

struct FileChoice {
    std::string path;       // full path chosen, UTF-8
    size_t fileOffset;      // byte where the file title starts in path
    size_t extensionOffset; // byte after the extension's dot, or path.size()
    std::string title() const { return path.substr(fileOffset); }
};

// "Load tile": one tile file, from the File menu or a tile's menu.
constexpr FileDialogSetup LOAD_TILE_DIALOG = {"Load tile", "Tile file", "*.dds",
                                              OPEN_EXISTING_FLAGS, false};

// "Save tile set": the name of a set to write, for File, Save tile set and
// File, Make tile set from picture. The dialog asks before it returns an
// existing file, and gives a name typed without an extension ".bin" (Wine
// takes it from the filter, which gives the same). Use it through
// AskTileSetName.
constexpr FileDialogSetup SAVE_TILE_SET_DIALOG = {
    "Save tile set", "Planet tile set", "*_tile.bin", OFN_OVERWRITEPROMPT, true, "bin"};

// Shows the dialog with initialName (UTF-8) in buffer (FILE_NAME_BUFFER_SIZE
// units, which keeps the chosen path afterwards). False when the user
// cancelled or the dialog failed.
bool AskFileName(HWND owner, const FileDialogSetup& setup, const std::string& initialName,
                 wchar_t* buffer, FileChoice& choice);

// The name of a tile set to write, asked in the Save tile set dialog: the
// name chosen is completed as SetBasePathForChosenName does ("Q" and "Q.bin"
// name the set Q_tile). When the set's files then differ from the file the
// dialog asked about, and one of them exists, the dialog's own question is
// asked for it ("Q_tile.bin already exists.\nDo you want to replace it?"); No
// shows the dialog again. basePath receives the set's path up to and
// including the dot before "bin" and "tex". False when the user cancelled.
bool AskTileSetName(HWND owner, const std::string& initialName, wchar_t* buffer,
                    std::string& basePath);

#include "app/open_files.h"

#include "app/undo.h"

#include "app/main_menu.h"
#include "app/platform_dialogs.h"
#include "app/undo.h"
#include "fileio/file_io.h"
#include "fileio/utf8_win.h"
#include "tileset/tile_set_names.h"

#include <shellapi.h>

#include <string_view>

namespace {

enum class FileKind { TileSet, Tile, Map, Other };

// The extension decides, in any case, as the file dialogs' filters do.
FileKind KindOf(std::string_view path) {
    std::string extension(path.substr(ExtensionOffset(path)));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (extension == "bin") {
        return FileKind::TileSet;
    }
    if (extension == "dds") {
        return FileKind::Tile;
    }
    return extension == "bmp" ? FileKind::Map : FileKind::Other;
}

enum class Outcome { Opened, Failed, Told };

// A folder or a missing file fails in the open function like any unreadable
// file does. A set whose own box told why it was not loaded is not named again.
// A tile file that is no tile image is named by refusal, which says why.
Outcome OpenOne(HWND window, const std::string& path, FileKind kind, std::string& refusal) {
    const std::string title(FileTitleOf(path));
    switch (kind) {
    case FileKind::TileSet:
        switch (OpenTileSetFile(window, path, TexturePathFor(path), title)) {
        case SetOpened::Loaded:
            return Outcome::Opened;
        case SetOpened::Told:
            return Outcome::Told;
        case SetOpened::NotTaken:
            break;
        }
        return Outcome::Failed;
    case FileKind::Tile:
        // A name alone (a missing file, a folder, a device) is named alone.
        if (ReadableFileSize(path) < 0) {
            return Outcome::Failed;
        }
        return OpenTileFile(window, path, title, RegisterMode::Normal, refusal) ==
                       TileFileLoad::Registered
                   ? Outcome::Opened
                   : Outcome::Failed;
    case FileKind::Map:
        return OpenMapFile(window, path) ? Outcome::Opened : Outcome::Failed;
    case FileKind::Other:
        break;
    }
    return Outcome::Failed;
}

} // namespace

void OpenFiles(HWND window, const std::vector<std::string>& paths) {
    std::vector<std::string> failed;
    bool otherKind = false;
    for (const std::string& path : paths) {
        const FileKind kind = KindOf(path);
        std::string refusal;
        if (OpenOne(window, path, kind, refusal) == Outcome::Failed) {
            failed.push_back(refusal.empty() ? path : refusal);
            otherKind = otherKind || kind == FileKind::Other;
        }
    }
    TellFilesNotOpened(window, failed, otherKind);
}

void TellFilesNotOpened(HWND window, const std::vector<std::string>& paths, bool otherKind) {
    if (paths.empty()) {
        return;
    }
    std::string text = paths.size() == 1 ? "This file could not be opened:\n"
                                         : "These files could not be opened:\n";
    for (const std::string& path : paths) {
        text += "\n" + path;
    }
    if (otherKind) {
        text += "\n\nThe program opens tile sets (.bin), tile files (.dds) and maps (.bmp).";
    }
    ShowMessageBoxUtf8(window, text, APP_TITLE, MB_ICONWARNING);
}

std::vector<std::string> CommandLineFiles(const wchar_t* commandLine) {
    std::vector<std::string> paths;
    // An empty command line would give the program's own path as its first word.
    if (commandLine == nullptr || *commandLine == L'\0') {
        return paths;
    }
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(commandLine, &count);
    if (words == nullptr) {
        return paths;
    }
    for (int i = 1; i < count; ++i) {
        const DWORD length = GetFullPathNameW(words[i], 0, nullptr, nullptr);
        std::wstring full(length, L'\0');
        const DWORD written =
            length == 0 ? 0 : GetFullPathNameW(words[i], length, full.data(), nullptr);
        if (written == 0 || written >= length) {
            full = words[i]; // named as given; opening it tells what is wrong
        } else {
            full.resize(written);
        }
        paths.push_back(Utf8FromWide(full));
    }
    LocalFree(words);
    return paths;
}

void OpenCommandLineFiles(HWND window) {
    const std::vector<std::string> paths = CommandLineFiles(GetCommandLineW());
    if (!paths.empty()) {
        BeginTileStep();
        OpenFiles(window, paths);
        EndTileStep(window, "Open files");
    }
}

LRESULT OnDropFiles(HWND window, HDROP drop) {
    std::vector<std::string> paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        const UINT copied = DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(copied);
        if (!path.empty()) {
            paths.push_back(Utf8FromWide(path));
        }
    }
    DragFinish(drop);
    BeginTileStep();
    OpenFiles(window, paths);
    EndTileStep(window, "Drop files");
    return 0;
}

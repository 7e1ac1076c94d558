#include "app/replaced_sets.h"

#include "app/map_view.h"
#include "app/platform_dialogs.h"
#include "app/tile_viewer.h"
#include "registry/tile_registry.h"

#include <string>

namespace {

ReplacedFileNotices Notices;
bool CheckPosted = false;

// The kept pictures of the files' tiles go, so that the map and the viewer
// read them again and show them as unreadable rather than as they were.
void DropKeptPictures(HWND window, const std::vector<ReplacedFile>& files) {
    for (const ReplacedFile& file : files) {
        for (int32_t tile : file.tiles) {
            ForgetTilePreview(tile);
        }
    }
    InvalidateRect(window, nullptr, FALSE);
    RefreshTileViewer(window);
}

} // namespace

void TellReplacedSetFiles(HWND window) {
    // Noted as told before the box opens: a paint while it is open finds
    // nothing more to tell.
    const std::vector<ReplacedFile> untold =
        TakeUntoldFiles(Notices, FindReplacedFiles(Registry, false));
    if (untold.empty()) {
        return;
    }
    DropKeptPictures(window, untold);
    std::string text;
    for (const ReplacedFile& file : untold) {
        text += (text.empty() ? "" : "\n\n") + ReplacedFileText(file);
    }
    ShowMessageBoxUtf8(window, text, APP_TITLE, MB_ICONWARNING);
}

void NoteReplacedFilesTold(HWND window, const std::vector<ReplacedFile>& files) {
    if (files.empty()) {
        return;
    }
    NoteToldFiles(Notices, files);
    DropKeptPictures(window, files);
}

void NoteTileSetLoaded(const std::string& texturePath) {
    ReplacedFile loaded{texturePath, {}, {}};
    if (GetFileStamp(texturePath, loaded.now)) {
        NoteToldFiles(Notices, {loaded});
    }
}

void PostReplacedSetCheck(HWND window) {
    if (!CheckPosted && window != nullptr) {
        CheckPosted = PostMessageW(window, WM_CHECK_REPLACED_SETS, 0, 0) != 0;
    }
}

LRESULT OnCheckReplacedSets(HWND window) {
    CheckPosted = false;
    TellReplacedSetFiles(window);
    return 0;
}

void ForgetReplacedSetNotices() {
    Notices = ReplacedFileNotices{};
    CheckPosted = false;
}

#include "app/make_set.h"

#include "app/centre_window.h"
#include "app/file_dialog.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/platform_dialogs.h"
#include "app/undo.h"
#include "fileio/file_io.h"
#include "fileio/stop_request.h"
#include "fileio/thread_start.h"
#include "registry/tile_registry.h"
#include "res/resource.h"
#include "tileset/slot_image_copies.h"
#include "tileset/tile_set_names.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

MakeFunction MakeSetFunction = MakeTileSet;

namespace {

constexpr FileDialogSetup PICTURE_DIALOG = {"Make tile set from picture", "Pictures",
                                            "*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff",
                                            OPEN_EXISTING_FLAGS, false};

// What the worker posts to the making window; it touches no window otherwise.
constexpr UINT WM_MAKE_PROGRESS = WM_APP + 1; // wParam: steps done of PROGRESS_STEPS
constexpr UINT WM_MAKE_DONE = WM_APP + 2;     // the result is in the job

constexpr int PROGRESS_STEPS = 1000;

// One make. The worker writes result and then posts WM_MAKE_DONE; the window
// thread reads result only after joining the worker.
struct MakeJob {
    std::string picturePath;
    std::string outPath;
    MakeResult result;
    std::thread worker;
    std::atomic<int> postedSteps{-1};
};

// Called by the make's threads, several at once while tiles are encoded: each
// step is posted once, so the window's queue never floods.
void PostProgress(MakeJob& job, HWND dialog, int64_t done, int64_t total) {
    const int steps = total > 0 ? static_cast<int>(std::clamp<int64_t>(
                                      done * PROGRESS_STEPS / total, 0, PROGRESS_STEPS))
                                : 0;
    int posted = job.postedSteps.load();
    while (steps > posted) {
        if (job.postedSteps.compare_exchange_weak(posted, steps)) {
            PostMessageW(dialog, WM_MAKE_PROGRESS, static_cast<WPARAM>(steps), 0);
            return;
        }
    }
}

void RunMake(MakeJob* job, HWND dialog) {
    MakeOptions options;
    // The set's name came from Save tile set's dialog, which replaces an existing set.
    options.force = true;
    options.progress = [job, dialog](int64_t done, int64_t total) {
        PostProgress(*job, dialog, done, total);
    };
    // Nothing may escape a thread: it would end the program.
    try {
        job->result = MakeSetFunction(job->picturePath, job->outPath, options);
    } catch (const std::exception& error) {
        job->result = MakeResult{};
        job->result.message = error.what();
    }
    PostMessageW(dialog, WM_MAKE_DONE, 0, 0);
}

INT_PTR OnMakingInit(HWND dialog, LPARAM lParam) {
    auto* job = reinterpret_cast<MakeJob*>(lParam);
    CentreOverOwner(dialog);
    SendDlgItemMessageW(dialog, IDC_MAKE_PROGRESS, PBM_SETRANGE32, 0, PROGRESS_STEPS);
    const auto make = [job, dialog] { RunMake(job, dialog); };
    std::string why;
    if (!StartThread(job->worker, make, &why)) {
        job->result.message = "cannot start the work: " + why;
        EndDialog(dialog, 0);
    }
    return TRUE;
}

// Posts from several threads may arrive out of order: the bar only moves on.
INT_PTR OnMakingProgress(HWND dialog, WPARAM steps) {
    HWND bar = GetDlgItem(dialog, IDC_MAKE_PROGRESS);
    if (static_cast<LRESULT>(steps) > SendMessageW(bar, PBM_GETPOS, 0, 0)) {
        SendMessageW(bar, PBM_SETPOS, steps, 0);
    }
    return TRUE;
}

// The worker sees the request between its steps and ends with nothing
// written; the window stays until it has ended.
INT_PTR OnMakingCancel() {
    RequestStop();
    return TRUE;
}

INT_PTR OnMakingDone(HWND dialog) {
    EndDialog(dialog, 1);
    return TRUE;
}

INT_PTR CALLBACK MakingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnMakingInit(dialog, lParam);
    case WM_COMMAND:
        return LOWORD(wParam) == IDCANCEL ? OnMakingCancel() : FALSE;
    case WM_CLOSE:
        return OnMakingCancel();
    case WM_MAKE_PROGRESS:
        return OnMakingProgress(dialog, wParam);
    case WM_MAKE_DONE:
        return OnMakingDone(dialog);
    default:
        return FALSE;
    }
}

// Makes the set on a worker thread while the making window is up; the main
// window keeps painting meanwhile. Returns once the worker has ended.
MakeResult MakeUnderWindow(HWND window, const std::string& picturePath,
                           const std::string& outPath) {
    MakeJob job;
    job.picturePath = picturePath;
    job.outPath = outPath;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    ClearStopRequest();
    const INT_PTR ended = DialogBoxParamW(ProgramInstance, MAKEINTRESOURCEW(IDD_MAKE_PROGRESS),
                                          window, MakingDialogProc, reinterpret_cast<LPARAM>(&job));
    if (job.worker.joinable()) {
        // The window went without the worker's word (with the main window,
        // say): the make must not outlive the command.
        if (ended != 1) {
            RequestStop();
        }
        job.worker.join();
    } else if (ended == -1) {
        job.result.message = "the window that shows its progress cannot be opened";
    }
    ClearStopRequest();
    return job.result;
}

// The set name that a picture's file title suggests: the title less its extension.
std::string SetNameOf(const FileChoice& picture) {
    const bool hasExtension = picture.extensionOffset > picture.fileOffset &&
                              picture.path[picture.extensionOffset - 1] == '.';
    const size_t end = hasExtension ? picture.extensionOffset - 1 : picture.path.size();
    return CutTileSetName(picture.path.substr(picture.fileOffset, end - picture.fileOffset));
}

// True when a loaded tile reads one of paths (by file identity, so another
// spelling or a link counts too): replacing it would change that tile's image.
bool LoadedTilesRead(std::initializer_list<std::string> paths) {
    std::vector<FileId> files;
    for (const std::string& path : paths) {
        FileId id;
        if (GetFileId(path, id)) {
            files.push_back(id);
        }
    }
    if (files.empty()) {
        return false;
    }
    // Slots of one set share their path: one look a path.
    std::string lastPath;
    bool lastReads = false;
    for (const TileSlot& slot : Registry.slots) {
        if (!slot.loaded()) {
            continue;
        }
        if (slot.path != lastPath) {
            lastPath = slot.path;
            FileId id;
            lastReads = GetFileId(slot.path, id) &&
                        std::find(files.begin(), files.end(), id) != files.end();
        }
        if (lastReads) {
            return true;
        }
    }
    return false;
}

void ShowMakeFailure(HWND window, const std::string& why) {
    const std::string text =
        why.empty() ? std::string(MAKE_FAILED_TEXT) : std::string(MAKE_FAILED_TEXT) + "\n" + why;
    ShowMessageBoxUtf8(window, text, APP_TITLE, MB_ICONERROR);
}

} // namespace

void MakeTileSetCommand(HWND window) {
    FileChoice picture;
    if (!AskFileName(window, PICTURE_DIALOG, PICTURE_DIALOG.filterPattern, FileNameBuffer,
                     picture)) {
        return;
    }
    // As Save takes the name: Earth_tile.bin gives Earth_tile.bin and Earth_tile.tex.
    std::string basePath;
    if (!AskTileSetName(window, SetNameOf(picture) + "_tile.bin", FileNameBuffer, basePath)) {
        return;
    }
    const std::string outPath = basePath + "bin";
    const std::string texturePath = basePath + "tex";
    if (LoadedTilesRead({outPath, texturePath})) {
        ShowMakeFailure(window, "Loaded tiles read their images from " + texturePath +
                                    "; choose another name, or delete those tiles first.");
        return;
    }
    // Tiles that Undo can bring back keep their images (deleted tiles of the
    // old set, as the box above advises); a save keeps them the same way.
    std::string problem;
    if (!CopySlotImagesAside(SlotsKeptForUndo(), {outPath, texturePath}, problem)) {
        ShowMakeFailure(window, problem);
        return;
    }
    const MakeResult result = MakeUnderWindow(window, picture.path, outPath);
    // A cancel is the user's own doing: nothing to tell.
    if (!IsWindow(window) || result.status == MakeStatus::Stopped) {
        return;
    }
    if (result.status != MakeStatus::Made) {
        ShowMakeFailure(window, result.message);
        return;
    }
    OpenTileSetFile(window, outPath, texturePath, std::string(FileTitleOf(outPath)));
}

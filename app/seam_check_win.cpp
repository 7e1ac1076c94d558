#include "app/seam_check.h"

#include "app/centre_window.h"
#include "app/main_window.h"
#include "app/map_view.h"
#include "app/platform_dialogs.h"
#include "app/replaced_sets.h"
#include "fileio/stop_request.h"
#include "fileio/thread_start.h"
#include "grid/tile_grid.h"
#include "registry/tile_registry.h"
#include "res/resource.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

SeamCheckFunction CheckSeamsFunction = CheckSeams;

namespace {

// What the worker posts to the checking window; it touches no window otherwise.
constexpr UINT WM_CHECK_PROGRESS = WM_APP + 1; // wParam: steps done of PROGRESS_STEPS
constexpr UINT WM_CHECK_DONE = WM_APP + 2;

constexpr int PROGRESS_STEPS = 1000;

// A check that ends within this shows only the wait cursor: a whole set of
// sound tiles takes about this long, one with many bad tiles ten times as long.
constexpr std::chrono::milliseconds QUIET_TIME{1000};

constexpr const char* CHECK_FAILED_TEXT = "Failed to check seams";

// One check. The worker reads only its own copy of the slots, writes result or
// failure and then marks the job done under the lock, telling the checking
// window if there is one by then. The window thread reads result only after
// joining the worker.
struct CheckJob {
    TileRegistry tiles;
    SeamCheck result;
    std::string failure;
    std::thread worker;
    std::mutex lock;
    std::condition_variable ended;
    HWND dialog = nullptr; // under lock
    bool done = false;     // under lock
    int steps = 0;         // under lock: posted progress
};

void PostProgress(CheckJob& job, int64_t done, int64_t total) {
    const int steps = total > 0 ? static_cast<int>(std::clamp<int64_t>(
                                      done * PROGRESS_STEPS / total, 0, PROGRESS_STEPS))
                                : 0;
    std::lock_guard<std::mutex> hold(job.lock);
    if (steps > job.steps) {
        job.steps = steps;
        if (job.dialog != nullptr) {
            PostMessageW(job.dialog, WM_CHECK_PROGRESS, static_cast<WPARAM>(steps), 0);
        }
    }
}

void RunCheck(CheckJob* job) {
    // Nothing may escape a thread: it would end the program.
    try {
        job->result = CheckSeamsFunction(
            job->tiles, [job](int64_t done, int64_t total) { PostProgress(*job, done, total); });
    } catch (const std::exception& error) {
        job->failure = error.what();
    }
    std::lock_guard<std::mutex> hold(job->lock);
    job->done = true;
    if (job->dialog != nullptr) {
        PostMessageW(job->dialog, WM_CHECK_DONE, 0, 0);
    }
    job->ended.notify_all();
}

// The worker may have ended between the quiet wait and this window.
INT_PTR OnCheckingInit(HWND dialog, LPARAM lParam) {
    auto* job = reinterpret_cast<CheckJob*>(lParam);
    CentreOverOwner(dialog);
    SendDlgItemMessageW(dialog, IDC_CHECK_PROGRESS, PBM_SETRANGE32, 0, PROGRESS_STEPS);
    std::lock_guard<std::mutex> hold(job->lock);
    job->dialog = dialog;
    SendDlgItemMessageW(dialog, IDC_CHECK_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(job->steps), 0);
    if (job->done) {
        PostMessageW(dialog, WM_CHECK_DONE, 0, 0);
    }
    return TRUE;
}

INT_PTR OnCheckingProgress(HWND dialog, WPARAM steps) {
    SendDlgItemMessageW(dialog, IDC_CHECK_PROGRESS, PBM_SETPOS, steps, 0);
    return TRUE;
}

// The worker sees the request between tiles; the window stays until it has ended.
INT_PTR OnCheckingCancel() {
    RequestStop();
    return TRUE;
}

INT_PTR OnCheckingDone(HWND dialog) {
    EndDialog(dialog, 1);
    return TRUE;
}

INT_PTR CALLBACK CheckingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnCheckingInit(dialog, lParam);
    case WM_COMMAND:
        return LOWORD(wParam) == IDCANCEL ? OnCheckingCancel() : FALSE;
    case WM_CLOSE:
        return OnCheckingCancel();
    case WM_CHECK_PROGRESS:
        return OnCheckingProgress(dialog, wParam);
    case WM_CHECK_DONE:
        return OnCheckingDone(dialog);
    default:
        return FALSE;
    }
}

// Checks job.tiles on a worker thread: for QUIET_TIME under the wait cursor,
// then under the checking window, while the main window keeps painting.
// Returns once the worker has ended.
void CheckUnderWindow(HWND window, CheckJob& job) {
    if (!StartThread(job.worker, [&job] { RunCheck(&job); })) {
        RunCheck(&job); // no thread to be had: the window waits for the check
        return;
    }
    HCURSOR cursor = SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
    bool done = false;
    {
        std::unique_lock<std::mutex> hold(job.lock);
        done = job.ended.wait_for(hold, QUIET_TIME, [&job] { return job.done; });
    }
    SetCursor(cursor);
    if (!done) {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        const INT_PTR ended =
            DialogBoxParamW(ProgramInstance, MAKEINTRESOURCEW(IDD_CHECK_PROGRESS), window,
                            CheckingDialogProc, reinterpret_cast<LPARAM>(&job));
        // Gone without the worker's word (with the main window, say): the check
        // must not outlive the command. A window that never came changes nothing.
        if (ended != 1 && ended != -1) {
            RequestStop();
        }
    }
    job.worker.join();
}

// "0005, 0006 and 3 more": tile numbers as the status line gives them.
std::string TileNumbers(const std::vector<int32_t>& tiles) {
    return TileNumberList(tiles, SEAM_FINDINGS_LISTED);
}

} // namespace

std::string SeamCheckText(const SeamCheck& check) {
    const size_t tiles = TilesWithFindings(check).size();
    std::vector<std::string> lines;
    if (tiles == 1) {
        lines.push_back("1 tile does not fit its neighbours.");
    } else if (tiles > 1) {
        lines.push_back(std::to_string(tiles) + " tiles do not fit their neighbours.");
    } else if (check.unreadable.empty()) {
        lines.push_back(ALL_TILES_FIT_TEXT);
    } else if (check.tilesChecked > 0) {
        // Not "all": the unread ones are named below.
        lines.push_back("The loaded tiles that could be read fit their neighbours.");
    }
    const size_t listed = std::min(check.findings.size(), SEAM_FINDINGS_LISTED);
    for (size_t i = 0; i < listed; ++i) {
        lines.push_back(SeamFindingText(check.findings[i]));
    }
    if (check.findings.size() > listed) {
        lines.push_back("and " + std::to_string(check.findings.size() - listed) + " more");
    }
    const size_t unread = check.unreadable.size();
    if (unread > 0) {
        lines.push_back(std::to_string(unread) +
                        (unread == 1 ? " tile could not be read and was not checked: "
                                     : " tiles could not be read and were not checked: ") +
                        TileNumbers(check.unreadable) + ".");
    }
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}

void CheckSeamsCommand(HWND window) {
    // The item is grayed then; the command sent anyway has nothing to check.
    if (Registry.loadedCount == 0) {
        return;
    }
    TellReplacedSetFiles(window);
    CheckJob job;
    job.tiles = Registry;
    ClearStopRequest();
    CheckUnderWindow(window, job);
    // A cancel is the user's own doing: nothing to tell, nothing to mark.
    const bool cancelled = StopRequested() || job.result.stopped;
    ClearStopRequest();
    if (!IsWindow(window) || cancelled) {
        return;
    }
    if (!job.failure.empty()) {
        ShowMessageBoxUtf8(window, std::string(CHECK_FAILED_TEXT) + "\n" + job.failure, APP_TITLE,
                           MB_ICONERROR);
        return;
    }
    ShowSeamMarks(window, TilesWithFindings(job.result), job.tiles);
    // The marks are on the map before the box names them.
    UpdateWindow(window);
    const bool sound = job.result.findings.empty() && job.result.unreadable.empty();
    ShowMessageBoxUtf8(window, SeamCheckText(job.result), APP_TITLE,
                       sound ? MB_ICONINFORMATION : MB_ICONWARNING);
}

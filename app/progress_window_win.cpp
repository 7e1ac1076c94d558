#include "app/progress_window.h"

#include "app/centre_window.h"
#include "app/main_window.h"
#include "fileio/stop_request.h"
#include "fileio/thread_start.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// What the worker posts to the progress window; it touches no window otherwise.
constexpr UINT WM_WORK_PROGRESS = WM_APP + 1; // wParam: steps done of PROGRESS_STEPS
constexpr UINT WM_WORK_DONE = WM_APP + 2;

constexpr int PROGRESS_STEPS = 1000;

// Work that ends within this shows only the wait cursor: a seam check of a
// whole set of sound tiles takes about this long.
constexpr std::chrono::milliseconds QUIET_TIME{1000};

// One run. The worker writes failure and then marks the job done under the
// lock, telling the progress window if there is one by then. The window
// thread reads failure only after joining the worker.
struct WorkJob {
    WorkJob(const ProgressWork& toRun, int barId) : work(toRun), bar(barId) {}

    const ProgressWork& work;
    const int bar; // the progress bar's id in the window
    std::string failure;
    std::thread worker;
    std::mutex lock;
    std::condition_variable ended;
    HWND dialog = nullptr; // under lock
    bool done = false;     // under lock
    int steps = 0;         // under lock: posted progress
};

void PostProgress(WorkJob& job, int64_t done, int64_t total) {
    const int steps = total > 0 ? static_cast<int>(std::clamp<int64_t>(
                                      done * PROGRESS_STEPS / total, 0, PROGRESS_STEPS))
                                : 0;
    std::lock_guard<std::mutex> hold(job.lock);
    if (steps > job.steps) {
        job.steps = steps;
        if (job.dialog != nullptr) {
            PostMessageW(job.dialog, WM_WORK_PROGRESS, static_cast<WPARAM>(steps), 0);
        }
    }
}

void RunWork(WorkJob* job) {
    // Nothing may escape a thread: it would end the program.
    try {
        job->work([job](int64_t done, int64_t total) { PostProgress(*job, done, total); });
    } catch (const std::exception& error) {
        job->failure = error.what();
    }
    std::lock_guard<std::mutex> hold(job->lock);
    job->done = true;
    if (job->dialog != nullptr) {
        PostMessageW(job->dialog, WM_WORK_DONE, 0, 0);
    }
    job->ended.notify_all();
}

// The worker may have ended between the quiet wait and this window.
INT_PTR OnProgressInit(HWND dialog, LPARAM lParam) {
    auto* job = reinterpret_cast<WorkJob*>(lParam);
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    CentreOverOwner(dialog);
    SendDlgItemMessageW(dialog, job->bar, PBM_SETRANGE32, 0, PROGRESS_STEPS);
    std::lock_guard<std::mutex> hold(job->lock);
    job->dialog = dialog;
    SendDlgItemMessageW(dialog, job->bar, PBM_SETPOS, static_cast<WPARAM>(job->steps), 0);
    if (job->done) {
        PostMessageW(dialog, WM_WORK_DONE, 0, 0);
    }
    return TRUE;
}

INT_PTR OnProgressSteps(HWND dialog, WPARAM steps) {
    const auto* job = reinterpret_cast<const WorkJob*>(GetWindowLongPtrW(dialog, DWLP_USER));
    SendDlgItemMessageW(dialog, job->bar, PBM_SETPOS, steps, 0);
    return TRUE;
}

// The worker sees the request between its units; the window stays until it has ended.
INT_PTR OnProgressCancel() {
    RequestStop();
    return TRUE;
}

INT_PTR OnProgressDone(HWND dialog) {
    EndDialog(dialog, 1);
    return TRUE;
}

INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnProgressInit(dialog, lParam);
    case WM_COMMAND:
        return LOWORD(wParam) == IDCANCEL ? OnProgressCancel() : FALSE;
    case WM_CLOSE:
        return OnProgressCancel();
    case WM_WORK_PROGRESS:
        return OnProgressSteps(dialog, wParam);
    case WM_WORK_DONE:
        return OnProgressDone(dialog);
    default:
        return FALSE;
    }
}

} // namespace

std::string RunWithProgressWindow(HWND window, const ProgressWindowSetup& setup,
                                  const ProgressWork& work) {
    WorkJob job(work, setup.bar);
    if (!StartThread(job.worker, [&job] { RunWork(&job); })) {
        RunWork(&job); // no thread to be had: the window waits for the work
        return job.failure;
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
            DialogBoxParamW(ProgramInstance, MAKEINTRESOURCEW(setup.dialog), window,
                            ProgressDialogProc, reinterpret_cast<LPARAM>(&job));
        // Gone without the worker's word (with the main window, say): the work
        // must not outlive the command. A window that never came changes nothing.
        if (ended != 1 && ended != -1) {
            RequestStop();
        }
    }
    job.worker.join();
    return job.failure;
}

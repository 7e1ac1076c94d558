#include "app/seam_check.h"

#include "app/main_window.h"
#include "app/map_view.h"
#include "app/platform_dialogs.h"
#include "app/progress_window.h"
#include "app/replaced_sets.h"
#include "fileio/stop_request.h"
#include "grid/tile_grid.h"
#include "registry/tile_registry.h"
#include "res/resource.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

SeamCheckFunction CheckSeamsFunction = CheckSeams;

namespace {

constexpr const char* CHECK_FAILED_TEXT = "Failed to check seams";

constexpr ProgressWindowSetup CHECKING_WINDOW{IDD_CHECK_PROGRESS, IDC_CHECK_PROGRESS};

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
    // The worker reads only its own copy of the slots; result is read once it has ended.
    const TileRegistry tiles = Registry;
    SeamCheck result;
    ClearStopRequest();
    const std::string failure =
        RunWithProgressWindow(window, CHECKING_WINDOW, [&](const ProgressFunction& progress) {
            result = CheckSeamsFunction(tiles, progress);
        });
    // A cancel is the user's own doing: nothing to tell, nothing to mark.
    const bool cancelled = StopRequested() || result.stopped;
    ClearStopRequest();
    if (!IsWindow(window) || cancelled) {
        return;
    }
    if (!failure.empty()) {
        ShowMessageBoxUtf8(window, std::string(CHECK_FAILED_TEXT) + "\n" + failure, APP_TITLE,
                           MB_ICONERROR);
        return;
    }
    ShowSeamMarks(window, TilesWithFindings(result), tiles);
    // The marks are on the map before the box names them.
    UpdateWindow(window);
    const bool sound = result.findings.empty() && result.unreadable.empty();
    ShowMessageBoxUtf8(window, SeamCheckText(result), APP_TITLE,
                       sound ? MB_ICONINFORMATION : MB_ICONWARNING);
}

#include "app/go_to.h"

#include "app/centre_window.h"
#include "app/main_window.h"
#include "fileio/utf8_win.h"
#include "grid/tile_grid.h"
#include "map/go_to_place.h"
#include "res/resource.h"

#include <initializer_list>
#include <string>

namespace {

// The box's whole text; a paste of any length is read whole.
std::string BoxText(HWND dialog, int id) {
    HWND box = GetDlgItem(dialog, id);
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(box)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
    return Utf8FromWide(text);
}

int BoxId(GoToBox box) {
    switch (box) {
    case GoToBox::Longitude:
        return IDC_GO_TO_LONGITUDE;
    case GoToBox::Latitude:
        return IDC_GO_TO_LATITUDE;
    default:
        return IDC_GO_TO_TILE;
    }
}

INT_PTR OnGoToInit(HWND dialog, LPARAM lParam) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    CentreOverOwner(dialog);
    // Typing and pasting stop at some 30,000 characters by default: a cut
    // paste could read as another number than the one pasted.
    for (const int id : {IDC_GO_TO_TILE, IDC_GO_TO_LONGITUDE, IDC_GO_TO_LATITUDE}) {
        SendDlgItemMessageW(dialog, id, EM_SETLIMITTEXT, 0, 0);
    }
    return TRUE; // the focus goes to the tile number box
}

INT_PTR OnGoToOk(HWND dialog) {
    const GoToPlace place =
        ReadGoToPlace(BoxText(dialog, IDC_GO_TO_TILE), BoxText(dialog, IDC_GO_TO_LONGITUDE),
                      BoxText(dialog, IDC_GO_TO_LATITUDE));
    if (place.wrong != GoToBox::None) {
        SetDlgItemTextW(dialog, IDC_GO_TO_NOTE, WideFromUtf8(place.note).c_str());
        // As Tab does: the box takes the focus with its text selected, to be typed over.
        SendMessageW(dialog, WM_NEXTDLGCTL,
                     reinterpret_cast<WPARAM>(GetDlgItem(dialog, BoxId(place.wrong))), TRUE);
        return TRUE;
    }
    *reinterpret_cast<int32_t*>(GetWindowLongPtrW(dialog, DWLP_USER)) = place.tile;
    EndDialog(dialog, IDOK);
    return TRUE;
}

// The close box and Esc arrive as IDCANCEL.
INT_PTR OnGoToCommand(HWND dialog, WORD id) {
    switch (id) {
    case IDOK:
        return OnGoToOk(dialog);
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK GoToDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnGoToInit(dialog, lParam);
    case WM_COMMAND:
        return OnGoToCommand(dialog, LOWORD(wParam));
    default:
        return FALSE;
    }
}

} // namespace

bool AskGoToTile(HWND owner, int32_t& tile) {
    int32_t chosen = NO_TILE;
    if (DialogBoxParamW(ProgramInstance, MAKEINTRESOURCEW(IDD_GO_TO), owner, GoToDialogProc,
                        reinterpret_cast<LPARAM>(&chosen)) != IDOK) {
        return false;
    }
    tile = chosen;
    return true;
}

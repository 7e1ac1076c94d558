// Map, Go to in the real window: Ctrl+G and the menu item open the dialog over
// the main window; good values make their tile current (the status line names
// it), bad ones keep the dialog open with a note and the box at fault focused
// with its text selected; Esc, Cancel and the close box change nothing.
#include "app/go_to.h"
#include "app/window_test_support.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace window_test;

// What the test does in the dialog. A timer calls it on the window thread from
// inside the dialog's own message loop, once the dialog is up.
std::function<void(HWND dialog)> InDialog;
HWND DialogVisited = nullptr;
int TicksAfterVisit = 0;
bool StayedOpen = false;

// A visit that should have closed the dialog and did not would hold the test
// for good: the dialog is ended after a while and the test told.
void CALLBACK VisitDialog(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = FindWindowW(L"#32770", WideFromUtf8(GO_TO_TITLE).c_str());
    // The dialog shows itself once its loop first runs out of messages.
    if (dialog == nullptr || GetWindowThreadProcessId(dialog, nullptr) != GetCurrentThreadId() ||
        !IsWindowVisible(dialog)) {
        return;
    }
    if (DialogVisited == nullptr) {
        DialogVisited = dialog;
        InDialog(dialog);
    } else if (++TicksAfterVisit > 200) {
        StayedOpen = true;
        EndDialog(dialog, IDCANCEL);
    }
}

// Puts text into a box as typing or a paste does: through the box's limit.
void Type(HWND dialog, int id, const std::string& text) {
    HWND box = GetDlgItem(dialog, id);
    SendMessageW(box, EM_SETSEL, 0, -1);
    SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(WideFromUtf8(text).c_str()));
}

void TypeAll(HWND dialog, const std::string& tile, const std::string& longitude,
             const std::string& latitude) {
    Type(dialog, IDC_GO_TO_TILE, tile);
    Type(dialog, IDC_GO_TO_LONGITUDE, longitude);
    Type(dialog, IDC_GO_TO_LATITUDE, latitude);
}

void ClickOk(HWND dialog) {
    SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

// A key as the dialog's message loop sees it, sent to the focused box.
void PostKey(WPARAM key) {
    PostMessageW(GetFocus(), WM_KEYDOWN, key, 1);
}

class GoToTest : public MainWindowFixture {
  protected:
    // As KeyboardTest: the pointer off the map, so that no move of it takes
    // the current tile while a dialog opens and closes.
    void SetUp() override {
        MainWindowFixture::SetUp();
        ParkPointer();
    }

    // Opens the dialog (Map, Go to; or Ctrl+G through the program's
    // accelerator table, with the key state set by hand as posted keys carry
    // none) and runs visit in it. False when no dialog came up.
    bool Visit(const std::function<void(HWND)>& visit, bool byCtrlG = false) {
        InDialog = visit;
        DialogVisited = nullptr;
        TicksAfterVisit = 0;
        StayedOpen = false;
        const UINT_PTR timer = SetTimer(nullptr, 0, 10, VisitDialog);
        if (byCtrlG) {
            std::vector<BYTE> keys(256);
            keys[VK_CONTROL] = keys[VK_LCONTROL] = keys['G'] = 0x80;
            SetKeyboardState(keys.data());
            HACCEL table =
                LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_ACCELERATORS));
            MSG message{window, WM_KEYDOWN, 'G', 1, 0, {0, 0}};
            TranslateAcceleratorW(window, table, &message);
            SetKeyboardState(std::vector<BYTE>(256).data());
        } else {
            SendMessageW(window, WM_COMMAND, IDM_MAP_GO_TO, 0);
        }
        KillTimer(nullptr, timer);
        PumpMessages();
        EXPECT_FALSE(StayedOpen) << "the dialog stayed open";
        EXPECT_EQ(FindWindowW(L"#32770", WideFromUtf8(GO_TO_TITLE).c_str()), nullptr);
        EXPECT_TRUE(IsWindowEnabled(window));
        return DialogVisited != nullptr;
    }
};

// A child window's class and text, in tab order.
struct Child {
    std::string className;
    std::string text;
};

TEST_F(GoToTest, CtrlGOpensTheDialogCentredOverTheWindowWithTheTileBoxFocused) {
    std::vector<Child> children;
    HWND owner = nullptr;
    bool mainEnabled = true;
    RECT dialogRect{};
    HWND focus = nullptr;
    HWND tileBox = nullptr;
    std::vector<std::string> cutTexts;
    ASSERT_TRUE(Visit(
        [&](HWND dialog) {
            for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
                 child = GetWindow(child, GW_HWNDNEXT)) {
                wchar_t name[64] = {};
                GetClassNameW(child, name, 64);
                children.push_back({Utf8Of(name), TextOf(child)});
            }
            owner = GetWindow(dialog, GW_OWNER);
            mainEnabled = IsWindowEnabled(window);
            GetWindowRect(dialog, &dialogRect);
            focus = GetFocus();
            tileBox = GetDlgItem(dialog, IDC_GO_TO_TILE);
            // Every label, and the longest note, fits its line in the dialog's font.
            HWND note = GetDlgItem(dialog, IDC_GO_TO_NOTE);
            SetWindowTextW(note, L"Type a tile number, or a longitude and a latitude.");
            HDC dc = GetDC(dialog);
            HGDIOBJ old =
                SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
            for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
                 child = GetWindow(child, GW_HWNDNEXT)) {
                const std::wstring text = WideTextOf(child);
                RECT room{};
                GetClientRect(child, &room);
                RECT needed{};
                DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_SINGLELINE);
                if (needed.right > room.right) {
                    cutTexts.push_back(Utf8FromWide(text));
                }
            }
            SelectObject(dc, old);
            ReleaseDC(dialog, dc);
            PostKey(VK_ESCAPE);
        },
        true));

    const std::vector<Child> expected = {
        {"Static", "&Tile number (0 to 1455):"},
        {"Edit", ""},
        {"Static", "or a place on the map, in degrees:"},
        {"Static", "L&ongitude (0 to 360, eastwards):"},
        {"Edit", ""},
        {"Static", "L&atitude (-90 to 90, north +):"},
        {"Edit", ""},
        {"Static", ""}, // the note, empty until OK finds a bad value
        {"Button", "OK"},
        {"Button", "Cancel"},
    };
    ASSERT_EQ(children.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(children[i].className, expected[i].className);
        EXPECT_EQ(children[i].text, expected[i].text);
    }
    EXPECT_TRUE(cutTexts.empty()) << cutTexts.front();
    EXPECT_EQ(owner, window);
    EXPECT_FALSE(mainEnabled);
    EXPECT_EQ(focus, tileBox);
    RECT mainRect{};
    GetWindowRect(window, &mainRect);
    EXPECT_NEAR(dialogRect.left + dialogRect.right, mainRect.left + mainRect.right, 1);
    EXPECT_NEAR(dialogRect.top + dialogRect.bottom, mainRect.top + mainRect.bottom, 1);
    EXPECT_EQ(CurrentTile, NO_TILE);
}

// The status line as it names a tile, with nothing loaded.
std::string TileStatus(const char* tileAndExtents) {
    return std::string(tileAndExtents) + "  |  Loaded: 0  |  Active: 0";
}

TEST_F(GoToTest, GoodValuesCloseTheDialogAndMakeTheirTileCurrent) {
    struct Case {
        std::string tile;
        std::string longitude;
        std::string latitude;
        bool enter; // else the OK button
        int32_t expected;
        const char* status;
    };
    const Case cases[] = {
        {"7", "", "", false, 7,
         "Tile 0007  |  Extents: 210.000\xB0 < longitude < 240.000\xB0, 84.375\xB0 < latitude < "
         "90.000\xB0"},
        {" 1455 ", "", "", true, 1455,
         "Tile 1455  |  Extents: 0.000\xB0 < longitude < 5.625\xB0, -5.625\xB0 < latitude < "
         "0.000\xB0"},
        {"", "180", "0", true, 1423,
         "Tile 1423  |  Extents: 180.000\xB0 < longitude < 185.625\xB0, -5.625\xB0 < latitude < "
         "0.000\xB0"},
        {"", "360.0", "-90", false, 728,
         "Tile 0728  |  Extents: 330.000\xB0 < longitude < 360.000\xB0, -90.000\xB0 < latitude < "
         "-84.375\xB0"},
        {"", "12,5", "45", false, 241,
         "Tile 0241  |  Extents: 6.429\xB0 < longitude < 12.857\xB0, 39.375\xB0 < latitude < "
         "45.000\xB0"},
        // A paste longer than a box takes by default is read whole.
        {std::string(39999, ' ') + "7", "", "", false, 7,
         "Tile 0007  |  Extents: 210.000\xB0 < longitude < 240.000\xB0, 84.375\xB0 < latitude < "
         "90.000\xB0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        SetCurrentTile(window, NO_TILE);
        ASSERT_TRUE(Visit([&](HWND dialog) {
            TypeAll(dialog, c.tile, c.longitude, c.latitude);
            if (c.enter) {
                PostKey(VK_RETURN);
            } else {
                ClickOk(dialog);
            }
        }));
        EXPECT_EQ(CurrentTile, c.expected);
        EXPECT_EQ(StatusText(), TileStatus(c.status));
    }
}

TEST_F(GoToTest, BadValuesKeepTheDialogOpenWithANoteAndTheBoxSelected) {
    struct Case {
        std::string tile;
        std::string longitude;
        std::string latitude;
        int box;
        const char* note;
    };
    const char* tileNote = "Type a tile number from 0 to 1455.";
    const char* longitudeNote = "Longitude runs from 0 to 360.";
    const char* latitudeNote = "Latitude runs from -90 to 90.";
    const Case cases[] = {
        {"", "", "", IDC_GO_TO_TILE, "Type a tile number, or a longitude and a latitude."},
        {"abc", "", "", IDC_GO_TO_TILE, tileNote},
        {"1456", "", "", IDC_GO_TO_TILE, tileNote},
        {"-1", "", "", IDC_GO_TO_TILE, tileNote},
        {"12abc", "180", "0", IDC_GO_TO_TILE, tileNote},
        {std::string(40000, '9'), "", "", IDC_GO_TO_TILE, tileNote},
        {"", "400", "0", IDC_GO_TO_LONGITUDE, longitudeNote},
        {"", "360.5", "0", IDC_GO_TO_LONGITUDE, longitudeNote},
        {"", "nan", "0", IDC_GO_TO_LONGITUDE, longitudeNote},
        {"", "", "45", IDC_GO_TO_LONGITUDE, "Type a longitude from 0 to 360."},
        {"", "10", "91", IDC_GO_TO_LATITUDE, latitudeNote},
        {"", "10", "1e3", IDC_GO_TO_LATITUDE, latitudeNote},
        {"", "10", "inf", IDC_GO_TO_LATITUDE, latitudeNote},
    };
    SetCurrentTile(window, 42);
    const std::string status = StatusText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile.substr(0, 20) + " / " + c.longitude + " / " + c.latitude);
        bool visible = false;
        std::string note;
        HWND focus = nullptr;
        HWND box = nullptr;
        DWORD start = 1;
        DWORD end = 0;
        int length = -1;
        ASSERT_TRUE(Visit([&](HWND dialog) {
            TypeAll(dialog, c.tile, c.longitude, c.latitude);
            ClickOk(dialog);
            visible = IsWindowVisible(dialog);
            note = TextOf(GetDlgItem(dialog, IDC_GO_TO_NOTE));
            focus = GetFocus();
            box = GetDlgItem(dialog, c.box);
            SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                         reinterpret_cast<LPARAM>(&end));
            length = GetWindowTextLengthW(box);
            PostKey(VK_ESCAPE);
        }));
        EXPECT_TRUE(visible);
        EXPECT_EQ(note, c.note);
        EXPECT_EQ(focus, box);
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(static_cast<int>(end), length);
        EXPECT_EQ(CurrentTile, 42);
        EXPECT_EQ(StatusText(), status);
    }
}

TEST_F(GoToTest, EscapeCancelAndTheCloseBoxChangeNothing) {
    const struct {
        const char* what;
        std::function<void(HWND)> close;
    } cases[] = {
        {"Esc", [](HWND) { PostKey(VK_ESCAPE); }},
        {"Cancel", [](HWND dialog) { PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0); }},
        {"close box", [](HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    SetCurrentTile(window, 42);
    const std::string status = StatusText();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Visit([&](HWND dialog) {
            TypeAll(dialog, "500", "180", "0");
            c.close(dialog);
        }));
        EXPECT_EQ(CurrentTile, 42);
        EXPECT_EQ(StatusText(), status);
    }
}

} // namespace

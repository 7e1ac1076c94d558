// Remembered settings: what a start restores from the registry, what a close
// writes, and the values that are passed over (missing, of the wrong type or
// size, stale).
#include "app/settings.h"
#include "app/window_test_support.h"
#include "map/bmp_test_util.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace window_test;

class SettingsTest : public MainWindowFixture {
  protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, SETTINGS_KEY);
        SettingsInUse = true;
        MainWindowFixture::SetUp();
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        SettingsInUse = false;
        NoteMapChoice(MapChoice::Blank);
        RegDeleteTreeW(HKEY_CURRENT_USER, SETTINGS_KEY);
    }

    static void Put(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
    static void PutDword(const wchar_t* name, DWORD value) {
        Put(name, REG_DWORD, &value, sizeof value);
    }
    static void PutString(const wchar_t* name, const std::string& text) {
        const std::wstring wide = WideFromUtf8(text);
        Put(name, REG_SZ, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    }
    static bool GetDword(const wchar_t* name, DWORD& value) {
        DWORD size = sizeof value;
        return RegGetValueW(HKEY_CURRENT_USER, SETTINGS_KEY, name, RRF_RT_REG_DWORD, nullptr,
                            &value, &size) == ERROR_SUCCESS;
    }

    RECT WindowRect() const {
        RECT rect{};
        GetWindowRect(window, &rect);
        return rect;
    }
    bool WindowStillAt(const RECT& rect) const {
        const RECT now = WindowRect();
        return EqualRect(&rect, &now) != FALSE;
    }

    bool TexturesChecked() const {
        return (GetMenuState(GetMenu(window), IDM_MAP_TILE_TEXTURES, MF_BYCOMMAND) & MF_CHECKED) !=
               0;
    }

    // The picture that a map command gives, for comparison.
    Picture PictureAfter(UINT command) {
        Command(command);
        return Paint();
    }
};

TEST_F(SettingsTest, NothingStoredRestoresNothing) {
    const Picture before = Paint();
    const RECT rect = WindowRect();
    RestoreSettings(window);
    EXPECT_EQ(Paint().pixels, before.pixels);
    EXPECT_FALSE(TexturesChecked());
    EXPECT_TRUE(WindowStillAt(rect));
}

TEST_F(SettingsTest, RestoresTheEarthMapTexturesAndPosition) {
    PutDword(L"Map", 1);
    PutDword(L"Tile textures", 1);
    PutDword(L"Window left", 40);
    PutDword(L"Window top", 30);
    RestoreSettings(window);
    EXPECT_TRUE(TexturesChecked());
    EXPECT_EQ(WindowRect().left, 40);
    EXPECT_EQ(WindowRect().top, 30);
    const Picture restored = Paint();
    EXPECT_EQ(restored.pixels, PictureAfter(IDM_MAP_EARTH).pixels);
}

TEST_F(SettingsTest, RestoresABmpMapAndPassesOverOneThatIsGone) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "velmora-settings-test-map.bmp";
    BmpLayout layout;
    layout.width = 1024;
    layout.height = 512;
    const std::vector<uint8_t> bytes = EncodeBmp(layout, [](int32_t x, int32_t y) {
        return static_cast<uint32_t>((x & 0xFF) << 8 | (y & 0xFF));
    });
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    PutDword(L"Map", 2);
    PutString(L"Map file", file.string());
    RestoreSettings(window);
    const Picture restored = Paint();
    EXPECT_EQ(restored.At(300, 100), RGB(0, 300 & 0xFF, 100));

    // The file is gone at the next start: the blank map, and no box.
    std::filesystem::remove(file);
    Command(IDM_MAP_CLEAR);
    const Picture blank = Paint();
    RestoreSettings(window);
    EXPECT_EQ(Paint().pixels, blank.pixels);
    EXPECT_TRUE(TheScript.boxes.empty());
}

TEST_F(SettingsTest, PassesOverValuesOfTheWrongTypeOrSizeAndPositionsOffEveryScreen) {
    PutString(L"Map", "1");
    const uint8_t eight[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    Put(L"Tile textures", REG_BINARY, eight, sizeof eight);
    Put(L"Window left", REG_QWORD, eight, sizeof eight);
    PutDword(L"Window top", 20);
    const Picture before = Paint();
    const RECT rect = WindowRect();
    RestoreSettings(window);
    EXPECT_EQ(Paint().pixels, before.pixels);
    EXPECT_FALSE(TexturesChecked());
    EXPECT_TRUE(WindowStillAt(rect));

    PutDword(L"Window left", static_cast<DWORD>(-30000));
    PutDword(L"Window top", static_cast<DWORD>(-30000));
    RestoreSettings(window);
    EXPECT_TRUE(WindowStillAt(rect));
}

// The position goes in workspace coordinates (here, without a taskbar, the
// screen's); the values that earlier versions wrote in screen coordinates
// are replaced.
TEST_F(SettingsTest, ClosingWritesTheMapTexturesAndPosition) {
    PutDword(L"Window left", 7);
    PutDword(L"Window top", 8);
    Command(IDM_MAP_EARTH);
    Command(IDM_MAP_TILE_TEXTURES);
    SetWindowPos(window, nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    DestroyWindow(window);
    DWORD map = 0;
    DWORD textures = 0;
    DWORD left = 0;
    DWORD top = 0;
    ASSERT_TRUE(GetDword(L"Map", map));
    ASSERT_TRUE(GetDword(L"Tile textures", textures));
    ASSERT_TRUE(GetDword(L"Window workspace left", left));
    ASSERT_TRUE(GetDword(L"Window workspace top", top));
    EXPECT_EQ(map, 1u);
    EXPECT_EQ(textures, 1u);
    EXPECT_EQ(static_cast<LONG>(left), 50);
    EXPECT_EQ(static_cast<LONG>(top), 60);
    EXPECT_FALSE(GetDword(L"Window left", left));
    EXPECT_FALSE(GetDword(L"Window top", top));
}

// The window comes back where it stood at the last close, whether it was
// closed normal, minimised or maximised, and at every start again: what is
// written (GetWindowPlacement) and what is restored (SetWindowPlacement) are
// the same coordinates, the work area's, so that a taskbar on the left or at
// the top does not move the window by its size at each start. (Wine keeps
// these in screen coordinates; on Windows they differ.) A position in the old
// form, screen coordinates, still places the window where it says.
TEST_F(SettingsTest, TheWindowComesBackWhereItStoodAtEveryStart) {
    const auto reopen = [this](void (*beforeStart)()) {
        DestroyWindow(window);
        PumpMessages();
        beforeStart();
        window = CreateMainWindow(GetModuleHandleW(nullptr));
        RestoreSettings(window);
        ShowWindow(window, SW_SHOWNORMAL);
        PumpMessages();
    };
    for (const int show : {SW_SHOWNORMAL, SW_MINIMIZE, SW_MAXIMIZE}) {
        SCOPED_TRACE(show);
        ShowWindow(window, SW_SHOWNORMAL);
        SetWindowPos(window, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ShowWindow(window, show);
        PumpMessages();
        for (int start = 0; start < 2; ++start) {
            reopen([] {});
            EXPECT_EQ(WindowRect().left, 300);
            EXPECT_EQ(WindowRect().top, 200);
        }
    }

    reopen([] {
        RegDeleteTreeW(HKEY_CURRENT_USER, SETTINGS_KEY);
        PutDword(L"Window left", 250);
        PutDword(L"Window top", 150);
    });
    EXPECT_EQ(WindowRect().left, 250);
    EXPECT_EQ(WindowRect().top, 150);
}

TEST_F(SettingsTest, EachDialogStartsInTheFolderItLastChoseFrom) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "velmora-settings-test-folder";
    std::filesystem::create_directories(folder);
    const std::string chosen = (folder / "Earth_tile.bin").string();
    TheScript.dialogAnswers.push_back(DialogAnswer{false, chosen});
    Command(IDM_LOAD_TILE_SET);
    ASSERT_EQ(TheScript.dialogs.size(), 1u);
    EXPECT_FALSE(TheScript.dialogs[0].hasInitialDir);

    TheScript.dialogAnswers.push_back(DialogAnswer{true, ""});
    Command(IDM_LOAD_TILE_SET);
    TheScript.dialogAnswers.push_back(DialogAnswer{true, ""});
    Command(IDM_MAP_LOAD);
    ASSERT_EQ(TheScript.dialogs.size(), 3u);
    EXPECT_TRUE(TheScript.dialogs[1].hasInitialDir);  // Load tile set chose from there
    EXPECT_FALSE(TheScript.dialogs[2].hasInitialDir); // Map, Load never chose
    std::filesystem::remove_all(folder);
}

} // namespace

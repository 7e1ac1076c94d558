// File, Make tile set from picture in the real window: the two dialogs, a
// real make that the map then shows, Cancel (button, Esc, close box) while the
// make is held mid-way, and the boxes that tell of a failure.
#include "app/make_set.h"
#include "app/unsaved_changes.h"
#include "app/window_test_support.h"
#include "fileio/stop_request.h"
#include "fileio/thread_start.h"
#include "map/bmp_test_util.h"
#include "tileset/tileset_test_support.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace window_test;
using namespace tileset_test;

constexpr const char* PICTURE_PATTERN = "*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff";

// A 24-bit picture, every pixel opaque and its colour changing across it.
std::vector<uint8_t> WorldBmp(int32_t width, int32_t height) {
    return EncodeBmp(BmpLayout{width, height, 24}, [](int32_t x, int32_t y) {
        return static_cast<uint32_t>(((x * 7) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | 0x40);
    });
}

// Waits, up to a bound that only a hang reaches, until done() holds.
template <typename Done> bool WaitUntil(Done done) {
    for (int i = 0; i < 3000 && !done(); ++i) {
        Sleep(10);
    }
    return done();
}

class MakeSetTest : public MainWindowFixture {
  protected:
    void TearDown() override {
        MakeSetFunction = MakeTileSet;
        ClearStopRequest();
        MainWindowFixture::TearDown();
    }

    void Answer(const std::string& path) { TheScript.dialogAnswers.push_back({false, path}); }
    void Cancel() { TheScript.dialogAnswers.push_back({true, ""}); }

    TempDir folder;
};

TEST_F(MakeSetTest, AsksForAPictureThenForTheSetsNameAsSaveDoes) {
    // A cancel in either dialog ends the command with nothing made or shown.
    for (const bool cancelPicture : {true, false}) {
        SCOPED_TRACE(cancelPicture ? "picture cancelled" : "name cancelled");
        TheScript = Script{};
        bool made = false;
        MakeSetFunction = [&made](const std::string&, const std::string&, const MakeOptions&) {
            made = true;
            return MakeResult{};
        };
        if (cancelPicture) {
            Cancel();
        } else {
            Answer(folder / "Blue Marble.v2.png");
            Cancel();
        }
        Command(IDM_MAKE_TILE_SET);

        ASSERT_EQ(TheScript.dialogs.size(), cancelPicture ? 1u : 2u);
        const DialogCall& open = TheScript.dialogs[0];
        EXPECT_FALSE(open.save);
        EXPECT_EQ(open.structSize, sizeof(OPENFILENAMEW));
        EXPECT_EQ(open.owner, window);
        EXPECT_EQ(open.title, "Make tile set from picture");
        EXPECT_EQ(open.filter, (std::vector<std::string>{"Pictures", PICTURE_PATTERN}));
        EXPECT_EQ(open.initialName, PICTURE_PATTERN);
        EXPECT_EQ(open.flags, static_cast<DWORD>(0x81804)); // must exist, as Load tile's
        if (!cancelPicture) {
            const DialogCall& name = TheScript.dialogs[1];
            EXPECT_TRUE(name.save);
            EXPECT_EQ(name.owner, window);
            EXPECT_EQ(name.title, "Save tile set");
            EXPECT_EQ(name.filter, (std::vector<std::string>{"Planet tile set", "*_tile.bin"}));
            EXPECT_EQ(name.initialName, "Blue Marble.v2_tile.bin"); // the picture's name
            EXPECT_EQ(name.flags, static_cast<DWORD>(OFN_OVERWRITEPROMPT));
            EXPECT_EQ(name.defaultExtension, "bin");
        }
        EXPECT_FALSE(made);
        EXPECT_TRUE(TheScript.boxes.empty());
        EXPECT_EQ(Registry.loadedCount, 0);
        EXPECT_EQ(Title(), "Velmora Tile Manager");
    }
}

// The command asks for the whole world, replacing an existing set as Save
// does; the test then makes only a few of the tiles, which keeps it quick.
TEST_F(MakeSetTest, MakesTheSetOnAWorkerReplacingTheOldAndTheMapShowsIt) {
    const std::string picture = folder / "world.bmp";
    WriteBytes(picture, WorldBmp(512, 256));
    const Bytes oldTexture = GeImage(1);
    WriteBytes(folder / "World_tile.bin", MakeDescription({{5, {0, 1}}}));
    WriteBytes(folder / "World_tile.tex", oldTexture);
    const std::vector<int32_t> made = {0, 11, 728, 1455};

    DWORD makeThread = 0;
    MakeOptions asked;
    MakeSetFunction = [&](const std::string& path, const std::string& out,
                          const MakeOptions& options) {
        makeThread = GetCurrentThreadId();
        asked = options;
        MakeOptions few = options;
        few.tiles.assign(TILE_COUNT, false);
        for (const int32_t tile : made) {
            few.tiles[tile] = true;
        }
        return MakeTileSet(path, out, few);
    };
    Answer(picture);
    Answer(folder / "World_tile.bin");
    Command(IDM_MAKE_TILE_SET);

    EXPECT_TRUE(TheScript.boxes.empty());
    EXPECT_NE(makeThread, 0u);
    EXPECT_NE(makeThread, GetCurrentThreadId());
    EXPECT_FALSE(asked.haveBounds);
    EXPECT_TRUE(asked.tiles.empty());
    EXPECT_TRUE(asked.force);
    EXPECT_TRUE(asked.progress);

    EXPECT_EQ(FolderNames(folder.path()),
              (std::vector<std::string>{"World_tile.bin", "World_tile.tex", "world.bmp"}));
    EXPECT_NE(ReadBytes(folder / "World_tile.tex"), oldTexture);
    EXPECT_EQ(Title(), "Velmora Tile Manager - World");
    EXPECT_EQ(StatusText(), "Tile NONE  |  Loaded: 4  |  Active: 4");
    EXPECT_FALSE(SaveItemGrayed());
    const Picture painted = Paint();
    for (const int32_t tile : made) {
        EXPECT_EQ(OutlineAt(painted, tile), GREEN) << tile;
        EXPECT_EQ(Registry.slots[tile].path, folder / "World_tile.tex") << tile;
        EXPECT_EQ(SlotImage(Registry.slots[tile]).size(), 32896u) << tile;
    }
    EXPECT_FALSE(Registry.slots[5].loaded()); // the old set's tile is gone with it
    EXPECT_NE(OutlineAt(painted, 5), GREEN);
    // Loaded into an empty window, as Load tile set loads: what is on disk.
    EXPECT_FALSE(TilesChanged());
    EXPECT_FALSE(StopRequested());
}

// The make is held at its first progress report until a stop is asked for;
// meanwhile another thread looks at both windows and then cancels.
TEST_F(MakeSetTest, CancelStopsTheMakeMidWayWithNoFileAndNoBox) {
    enum class Way { Button, Escape, CloseBox };
    for (const Way way : {Way::Button, Way::Escape, Way::CloseBox}) {
        SCOPED_TRACE(static_cast<int>(way));
        TheScript = Script{};
        TempDir where;
        const std::string picture = where / "world.bmp";
        WriteBytes(picture, WorldBmp(512, 256));

        std::atomic<bool> held{false};
        std::atomic<int> firstSteps{-1};
        MakeStatus status = MakeStatus::Made;
        MakeSetFunction = [&](const std::string& path, const std::string& out,
                              const MakeOptions& options) {
            MakeOptions holding = options;
            holding.progress = [&, report = options.progress](int64_t done, int64_t total) {
                report(done, total);
                if (!held.exchange(true)) {
                    firstSteps = static_cast<int>(done * 1000 / total);
                    WaitUntil([] { return StopRequested(); });
                }
            };
            const MakeResult result = MakeTileSet(path, out, holding);
            status = result.status;
            return result;
        };

        struct Seen {
            bool found = false;
            bool mainEnabled = true;
            HWND owner = nullptr;
            bool overMain = false;
            bool mainAnswered = false;
            bool mainPainted = false;
            bool barShowsProgress = false;
            std::string cancelText;
        } seen;
        const DWORD uiThread = GetCurrentThreadId();
        std::thread looker([&] {
            HWND making = nullptr;
            seen.found = WaitUntil([&] {
                making = FindWindowW(nullptr, WideFromUtf8(MAKING_TITLE).c_str());
                return held && making != nullptr && IsWindowVisible(making) &&
                       GetWindowThreadProcessId(making, nullptr) == uiThread &&
                       !IsWindowEnabled(window);
            });
            if (!seen.found) {
                RequestStop();
                return;
            }
            seen.mainEnabled = IsWindowEnabled(window);
            seen.owner = GetWindow(making, GW_OWNER);
            RECT outer{};
            RECT inner{};
            GetWindowRect(window, &outer);
            GetWindowRect(making, &inner);
            seen.overMain = inner.left > outer.left && inner.right < outer.right &&
                            inner.top > outer.top && inner.bottom < outer.bottom;
            // The window thread is not blocked by the make: it answers and paints.
            DWORD_PTR answer = 0;
            seen.mainAnswered =
                SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer) != 0;
            InvalidateRect(window, nullptr, FALSE);
            seen.mainPainted = WaitUntil([&] { return !GetUpdateRect(window, nullptr, FALSE); });
            HWND bar = GetDlgItem(making, IDC_MAKE_PROGRESS);
            seen.barShowsProgress =
                WaitUntil([&] { return SendMessageW(bar, PBM_GETPOS, 0, 0) == firstSteps.load(); });
            HWND button = GetDlgItem(making, IDCANCEL);
            seen.cancelText = TextOf(button);
            switch (way) {
            case Way::Button:
                PostMessageW(button, BM_CLICK, 0, 0);
                break;
            case Way::Escape:
                PostMessageW(button, WM_KEYDOWN, VK_ESCAPE, 0);
                break;
            case Way::CloseBox:
                PostMessageW(making, WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
            }
        });
        Answer(picture);
        Answer(where / "World_tile.bin");
        Command(IDM_MAKE_TILE_SET);
        looker.join();

        ASSERT_TRUE(seen.found) << "no making window while the make ran";
        EXPECT_FALSE(seen.mainEnabled);
        EXPECT_EQ(seen.owner, window);
        EXPECT_TRUE(seen.overMain);
        EXPECT_TRUE(seen.mainAnswered);
        EXPECT_TRUE(seen.mainPainted);
        EXPECT_TRUE(seen.barShowsProgress);
        EXPECT_EQ(seen.cancelText, "Cancel");
        EXPECT_EQ(status, MakeStatus::Stopped);
        EXPECT_EQ(FolderNames(where.path()), (std::vector<std::string>{"world.bmp"}));
        EXPECT_TRUE(TheScript.boxes.empty());
        EXPECT_EQ(Registry.loadedCount, 0);
        EXPECT_EQ(FindWindowW(nullptr, WideFromUtf8(MAKING_TITLE).c_str()), nullptr);
        EXPECT_TRUE(IsWindowEnabled(window));
        EXPECT_FALSE(StopRequested()); // cleared for the next make
    }
}

TEST_F(MakeSetTest, FailureShowsTheBoxWithTheReasonAndChangesNothing) {
    const std::string wide = folder / "wide.bmp"; // 3:1, no whole world
    WriteBytes(wide, WorldBmp(768, 256));
    const std::string world = folder / "world.bmp";
    WriteBytes(world, WorldBmp(512, 256));
    // The core's own words for the wide picture.
    const MakeResult core = MakeTileSet(wide, folder / "Wide_tile.bin", MakeOptions{});
    ASSERT_EQ(core.status, MakeStatus::BadShape);
    ASSERT_FALSE(core.message.empty());
    // A picture that the set's save would replace: refused by the core.
    const std::string own = folder / "Own_tile.tex";
    WriteBytes(own, WorldBmp(512, 256));
    const MakeResult refused = MakeTileSet(own, folder / "Own_tile.bin", MakeOptions{});
    ASSERT_EQ(refused.status, MakeStatus::OwnPicture);
    // A set whose texture file loaded tiles read is never replaced under them.
    const Bytes oldTexture = GeImage(1);
    WriteBytes(folder / "Old_tile.bin", MakeDescription({{5, {0, 1}}}));
    WriteBytes(folder / "Old_tile.tex", oldTexture);

    struct Case {
        std::string picture;
        std::string set;
        bool loadOld;
        std::string why;
    };
    const Case cases[] = {
        {wide, folder / "Wide_tile.bin", false, core.message},
        {own, folder / "Own_tile.bin", false, refused.message},
        {world, folder / "Old_tile.bin", true,
         "Loaded tiles read their images from " + (folder / "Old_tile.tex") +
             "; choose another name, or delete those tiles first."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        TheScript = Script{};
        ResetRegistry(Registry);
        if (c.loadOld) {
            Fill(Registry, 5, folder / "Old_tile.tex", true, false);
        }
        const TileRegistry before = Registry;
        Answer(c.picture);
        Answer(c.set);
        // The picture's name is the set's texture's: the name is asked about
        // first, as for any set there; replacing it is refused then.
        const bool asked = c.picture == own;
        if (asked) {
            TheScript.boxReplies.push_back(IDYES);
        }
        Command(IDM_MAKE_TILE_SET);

        ASSERT_EQ(TheScript.boxes.size(), asked ? 2u : 1u);
        if (asked) {
            EXPECT_EQ(TheScript.boxes[0].text,
                      "Own_tile.tex already exists.\nDo you want to replace it?");
        }
        const MessageBoxCall& box = TheScript.boxes.back();
        EXPECT_EQ(box.owner, window);
        EXPECT_EQ(box.text, std::string("Failed to make tile set\n") + c.why);
        EXPECT_EQ(box.caption, "Velmora Tile Manager");
        EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONERROR));
        EXPECT_TRUE(SameRegistry(Registry, before));
        EXPECT_EQ(FolderNames(folder.path()),
                  (std::vector<std::string>{"Old_tile.bin", "Old_tile.tex", "Own_tile.tex",
                                            "wide.bmp", "world.bmp"}));
        EXPECT_EQ(ReadBytes(folder / "Old_tile.tex"), oldTexture);
        EXPECT_EQ(ReadBytes(own), WorldBmp(512, 256));
    }
}

// The set's name is taken as Save takes it: "World" names World_tile.bin,
// and an existing set the dialog did not ask about is asked about.
TEST_F(MakeSetTest, TakesTheSetsNameAsSaveDoes) {
    WriteBytes(folder / "world.bmp", WorldBmp(512, 256));
    std::vector<std::string> outs;
    MakeSetFunction = [&outs](const std::string&, const std::string& out, const MakeOptions&) {
        outs.push_back(out);
        MakeResult result;
        result.status = MakeStatus::Stopped; // nothing to load afterwards
        return result;
    };
    Answer(folder / "world.bmp");
    Answer(folder / "World");
    Command(IDM_MAKE_TILE_SET);
    EXPECT_EQ(outs, std::vector<std::string>{folder / "World_tile.bin"});
    EXPECT_TRUE(TheScript.boxes.empty());

    // Now that the set exists, the same name is asked about; the box's
    // answer here is no Yes, so nothing is made, and the dialog comes back.
    WriteBytes(folder / "World_tile.bin", MakeDescription({{5, {0, 1}}}));
    Answer(folder / "world.bmp");
    Answer(folder / "World");
    Cancel();
    Command(IDM_MAKE_TILE_SET);
    ASSERT_EQ(TheScript.boxes.size(), 1u);
    EXPECT_EQ(TheScript.boxes[0].text,
              "World_tile.bin already exists.\nDo you want to replace it?");
    EXPECT_EQ(outs.size(), 1u);
    EXPECT_EQ(TheScript.dialogs.size(), 5u);
}

// Without a thread for the make a box says so and nothing is made; with only
// the make's own thread, the tiles are encoded there, and the set is the one
// that a make on every core writes.
TEST_F(MakeSetTest, WithoutThreadsTellsInABoxOrMakesTheSameSet) {
    const std::string picture = folder / "world.bmp";
    WriteBytes(picture, WorldBmp(512, 256));
    MakeOptions few;
    few.tiles.assign(TILE_COUNT, false);
    for (const int32_t tile : {0, 11, 500, 728, 1455}) {
        few.tiles[tile] = true;
    }
    const MakeResult normal = MakeTileSet(picture, folder / "Normal_tile.bin", few);
    ASSERT_EQ(normal.status, MakeStatus::Made) << normal.message;
    MakeSetFunction = [&few](const std::string& path, const std::string& out,
                             const MakeOptions& options) {
        MakeOptions chosen = options;
        chosen.tiles = few.tiles;
        return MakeTileSet(path, out, chosen);
    };
    const std::vector<std::string> before = FolderNames(folder.path());
    {
        const ThreadStartLimit limit(0);
        Answer(picture);
        Answer(folder / "World_tile.bin");
        Command(IDM_MAKE_TILE_SET);
    }
    ASSERT_EQ(TheScript.boxes.size(), 1u);
    EXPECT_TRUE(TheScript.boxes[0].text.starts_with(std::string(MAKE_FAILED_TEXT) +
                                                    "\ncannot start the work: "))
        << TheScript.boxes[0].text;
    EXPECT_EQ(TheScript.boxes[0].type, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(FolderNames(folder.path()), before);
    EXPECT_EQ(Registry.loadedCount, 0);

    TheScript = Script{};
    {
        const ThreadStartLimit limit(1);
        Answer(picture);
        Answer(folder / "World_tile.bin");
        Command(IDM_MAKE_TILE_SET);
    }
    EXPECT_TRUE(TheScript.boxes.empty());
    EXPECT_EQ(ReadBytes(folder / "World_tile.bin"), ReadBytes(folder / "Normal_tile.bin"));
    EXPECT_EQ(ReadBytes(folder / "World_tile.tex"), ReadBytes(folder / "Normal_tile.tex"));
    EXPECT_EQ(Registry.loadedCount, 5);
    EXPECT_EQ(Title(), "Velmora Tile Manager - World");
}

} // namespace

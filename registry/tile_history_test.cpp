/*
 * Tests the undo and redo history on a real registry: the fixture takes a snapshot, runs a command
 * and hands both states to RecordTileStep, and the tests then step back and forth and compare the
 * registry with full copies taken around the command. The history and the registry are shared by
 * each test's steps, and a step is applied to the registry it was recorded from. The naming of
 * steps from menu text is tested apart, without the fixture.
 */
#include "registry/tile_history.h"

#include "registry/registry_test_util.h"
#include "registry/tile_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Compares the name and the counts as well as the slots, since undoing a command has to bring back
// all of them. Stamps take no part.
bool SameSlots(const TileRegistry& a, const TileRegistry& b) {
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        const TileSlot& x = a.slots[tile];
        const TileSlot& y = b.slots[tile];
        if (x.path != y.path || x.chunkIndex != y.chunkIndex || x.active != y.active ||
            x.test != y.test) {
            return false;
        }
    }
    return a.tileSetName == b.tileSetName && a.loadedCount == b.loadedCount &&
           a.activeCount == b.activeCount;
}

// A set of three tiles, one under test, an empty slot left under test, and a
// history that records every command run through Run.
class TileHistoryTest : public ::testing::Test {
  protected:
    // The mix gives each command something to change: slot 6 is the only inactive tile, slot 7 is
    // both active and under test, and slot 9 shows whether a test flag without a tile survives.
    void SetUp() override {
        ResetRegistry(reg);
        reg.tileSetName = "Earth";
        LoadSlot(reg, 5, "Earth_tile.tex", true, 0);
        LoadSlot(reg, 6, "Earth_tile.tex", false, 1);
        LoadSlot(reg, 7, "Earth_tile.tex", true, 2);
        reg.slots[7].test = true;
        reg.slots[9].test = true;
        ASSERT_TRUE(RegistryConsistent(reg));
    }

    // Returns what RecordTileStep returns: true when the command became a step. The snapshot must
    // be taken before the command runs, and the name is copied apart because a TileSnapshot holds
    // slots only.
    bool Run(const std::string& name, const std::function<void(TileRegistry&)>& command) {
        TakeTileSnapshot(*before, reg);
        const std::string setName = reg.tileSetName;
        command(reg);
        return RecordTileStep(history, *before, setName, reg, name);
    }

    // Must stay declared before reg, which is bound to *owner: members are initialized in the
    // order of declaration.
    std::unique_ptr<TileRegistry> owner = std::make_unique<TileRegistry>();
    TileRegistry& reg = *owner;
    std::unique_ptr<TileSnapshot> before = std::make_unique<TileSnapshot>();
    TileHistory history;
};

struct Command {
    const char* name;
    std::function<void(TileRegistry&)> apply;
    // Slots that end up different, not slots that the command visits.
    size_t slotsChanged;
};

// Every kind of change, undone and redone: each time every slot, the name and
// the counts are exactly as they were, and the step holds only the slots that
// the command changed.
TEST_F(TileHistoryTest, EveryCommandIsUndoneAndRedoneExactly) {
    // The expected counts follow from SetUp: activating touches only slot 6, deactivating touches
    // 5 and 7, and deleting touches 5, 6 and 7 but not slot 9, which is empty already and keeps
    // its test flag.
    const Command commands[] = {
        {"Activate all", ActivateAll, 1},
        {"Deactivate all", DeactivateAll, 2},
        {"Delete all", DeleteAll, 3},
        {"Delete tile 0006", [](TileRegistry& r) { RemoveTile(r, 6); }, 1},
        {"Activate tile 0006", [](TileRegistry& r) { ToggleTileActive(r, 6); }, 1},
        {"Load tile",
         [](TileRegistry& r) {
             // Slot 9 is empty but under test, so undoing the load has to leave an empty slot with
             // its flag still set.
             RegisterTileFile(r, "Mars_9_0009.dds", "C:\\m\\Mars_9_0009.dds", RegisterMode::Normal);
         },
         1},
        {"Load tile set",
         [](TileRegistry& r) {
             for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
                 // Writes the slots directly, so the counts have to be set by hand below. Even the
                 // loaded slots 5 to 7 differ afterwards, by their path, which makes every slot a
                 // change.
                 r.slots[tile] = TileSlot{"Moon_tile.tex", tile, true, false, false, {}};
             }
             r.loadedCount = r.activeCount = TILE_COUNT;
             r.tileSetName = "Moon";
         },
         TILE_COUNT},
        {"Delete the last tile",
         [](TileRegistry& r) {
             // loadedCount falls from 3 to 0, and the third removal clears the tile set name. Undo
             // must therefore restore "Earth" along with the three slots.
             for (const int32_t tile : {5, 6, 7}) {
                 RemoveTile(r, tile);
             }
         },
         3},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        // The framework calls SetUp once per test, not per command, so it is called again here.
        // With the fresh history, each command starts from the same state.
        SetUp();
        history = TileHistory{};
        const auto start = std::make_unique<TileRegistry>(reg);
        ASSERT_TRUE(Run(c.name, c.apply));
        const auto end = std::make_unique<TileRegistry>(reg);
        ASSERT_NE(StepToUndo(history), nullptr);
        EXPECT_EQ(StepToUndo(history)->name, c.name);
        EXPECT_EQ(StepToUndo(history)->changes.size(), c.slotsChanged);
        EXPECT_EQ(StepToRedo(history), nullptr);
        // The second round shows that a redone step can be undone again.
        for (int round = 0; round < 2; ++round) {
            UndoTileStep(history, reg);
            EXPECT_TRUE(SameSlots(reg, *start));
            EXPECT_TRUE(RegistryConsistent(reg));
            EXPECT_EQ(StepToUndo(history), nullptr);
            ASSERT_NE(StepToRedo(history), nullptr);
            EXPECT_EQ(StepToRedo(history)->name, c.name);
            RedoTileStep(history, reg);
            EXPECT_TRUE(SameSlots(reg, *end));
            EXPECT_TRUE(RegistryConsistent(reg));
        }
    }
}

TEST_F(TileHistoryTest, ACommandThatChangesNoSlotIsNoStep) {
    EXPECT_FALSE(Run("Export", [](TileRegistry&) {}));
    // Slot 6 goes on and off again and activeCount goes from 2 to 3 to 2: the end state decides,
    // not the work done.
    EXPECT_FALSE(Run("Activate tile 0006 twice", [](TileRegistry& r) {
        ToggleTileActive(r, 6);
        ToggleTileActive(r, 6);
    }));
    EXPECT_EQ(StepToUndo(history), nullptr);
    // An empty name means that there was no step to take. The loop in the next test relies on this
    // to stop.
    EXPECT_TRUE(UndoTileStep(history, reg).empty());
    EXPECT_TRUE(RedoTileStep(history, reg).empty());
}

// A hundred steps are kept and the oldest goes first; a new step after an
// Undo drops the steps that could have been redone.
TEST_F(TileHistoryTest, KeepsTheLastHundredStepsAndANewStepEndsRedo) {
    const auto start = std::make_unique<TileRegistry>(reg);
    // Runs one command more than the history holds: steps 0 to 100 for a limit of 100, so step 0
    // must fall out.
    for (size_t i = 0; i <= TILE_HISTORY_STEPS; ++i) {
        ASSERT_TRUE(
            Run("Step " + std::to_string(i), [](TileRegistry& r) { ToggleTileActive(r, 6); }));
    }
    // With step 0 gone, undoing everything stops after the first toggle, where tile 6 is active.
    // In the starting state it is inactive, so the two outcomes can be told apart.
    const auto afterFirst = std::make_unique<TileRegistry>(*start);
    ToggleTileActive(*afterFirst, 6);
    size_t undone = 0;
    while (!UndoTileStep(history, reg).empty()) {
        ++undone;
    }
    EXPECT_EQ(undone, TILE_HISTORY_STEPS);
    EXPECT_TRUE(SameSlots(reg, *afterFirst)) << "the first step was the one dropped";
    EXPECT_EQ(StepToRedo(history)->name, "Step 1");

    // Redoes step 1 only, which leaves later steps still waiting to be redone when the new command
    // arrives.
    RedoTileStep(history, reg);
    ASSERT_TRUE(Run("Delete all", DeleteAll));
    EXPECT_EQ(StepToRedo(history), nullptr);
    EXPECT_EQ(StepToUndo(history)->name, "Delete all");
    UndoTileStep(history, reg);
    EXPECT_EQ(StepToUndo(history)->name, "Step 1");
}

TEST(StepName, IsTheMenuTextWithoutMnemonicShortcutAndEllipsis) {
    // The cases fix the rules: text from the tab on is dropped, a closing ellipsis goes together
    // with the space before it, a double ampersand becomes one, and a text of nothing but an
    // ellipsis stays as it is.
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"&Load tile set ...\tCtrl+O", "Load tile set"},
        {"Load &tile ...\tCtrl+T", "Load tile"},
        {"&Make tile set from picture ...", "Make tile set from picture"},
        {"Activate all", "Activate all"},
        {"Test all ...", "Test all"},
        {"Salt && pepper", "Salt & pepper"},
        {"trailing &", "trailing "},
        {"...", "..."},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StepNameFromMenuText(c.text), c.name) << c.text;
    }
}

} // namespace

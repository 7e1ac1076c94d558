// Undo and Redo of the changes to the tiles. Each step is one command that
// changed slots (their file, chunk, active or test state), whatever their
// number, kept as just the slots it changed, each as it was before and after
// the command, with the set name before and after. Undo puts every one of
// them back as it was before, Redo as it was after; a new step drops the steps
// that could have been redone; past TILE_HISTORY_STEPS the oldest go first.
#pragma once

#include "registry/tile_registry.h"
#include "registry/tile_snapshot.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t TILE_HISTORY_STEPS = 100;

struct SlotChange {
    int32_t tile = NO_TILE;
    TileSlot before;
    TileSlot after;
};

struct TileStep {
    std::string name; // what the menu's Undo and Redo say: "Delete all", "Load tile 0123"
    std::vector<SlotChange> changes;
    std::string setNameBefore;
    std::string setNameAfter;
};

struct TileHistory {
    std::deque<TileStep> steps;
    size_t done = 0; // steps[0, done) can be undone, steps[done, size) redone
};

// Records what a command changed, from the slots and set name it found to the
// registry as it left them, as the step name. Nothing when no slot changed;
// true when a step was recorded.
bool RecordTileStep(TileHistory& history, const TileSnapshot& before,
                    const std::string& setNameBefore, const TileRegistry& after, std::string name);

// The step that Undo or Redo would take back or do again; null when none.
const TileStep* StepToUndo(const TileHistory& history);
const TileStep* StepToRedo(const TileHistory& history);

// Takes the last step back, or does the next one again, on registry (its
// counts made anew from the slots). Returns the tiles whose slot changed, in
// ascending order; none when there was nothing to do.
std::vector<int32_t> UndoTileStep(TileHistory& history, TileRegistry& registry);
std::vector<int32_t> RedoTileStep(TileHistory& history, TileRegistry& registry);

// Every slot state the steps hold, before and after, for a save to keep
// readable (a save may replace the files they read). Valid until the history
// next changes.
std::vector<TileSlot*> SlotsInHistory(TileHistory& history);

// A command's name as its menu item shows it, less the mnemonic's "&", the
// shortcut after a tab and a trailing " ...": "&Load tile set ...\tCtrl+O"
// gives "Load tile set".
std::string StepNameFromMenuText(std::string_view text);

/*
 * Records what each command changed in the tile slots and moves a registry back and forth through
 * those steps. RecordTileStep compares two states and appends the difference; UndoTileStep and
 * RedoTileStep move done by one and let Apply write the stored slots. These are whole states, so a
 * slot changed without being recorded is overwritten when a step that holds it is applied.
 */
#include "registry/tile_history.h"

#include <utility>

namespace {

// Puts each changed slot as the step had it before or after, and the counts
// that follow from the slots.
std::vector<int32_t> Apply(const TileStep& step, bool after, TileRegistry& registry) {
    std::vector<int32_t> tiles;
    tiles.reserve(step.changes.size());
    for (const SlotChange& change : step.changes) {
        registry.slots[change.tile] = after ? change.after : change.before;
        tiles.push_back(change.tile);
    }
    registry.tileSetName = after ? step.setNameAfter : step.setNameBefore;
    // Counted only now, since the counts depend on the slots just written.
    registry.loadedCount = 0;
    registry.activeCount = 0;
    for (const TileSlot& slot : registry.slots) {
        registry.loadedCount += slot.loaded() ? 1 : 0;
        registry.activeCount += slot.active ? 1 : 0;
    }
    return tiles;
}

} // namespace

bool RecordTileStep(TileHistory& history, const TileSnapshot& before,
                    const std::string& setNameBefore, const TileRegistry& after, std::string name) {
    TileStep step;
    for (int32_t tile = 0; tile < TILE_COUNT; ++tile) {
        if (before.slots[tile] != after.slots[tile]) {
            step.changes.push_back({tile, before.slots[tile], after.slots[tile]});
        }
    }
    // Leaves before the history is touched, so the steps to redo survive a command without effect.
    // A change of the set name alone is not recorded either.
    if (step.changes.empty()) {
        return false;
    }
    step.name = std::move(name);
    step.setNameBefore = setNameBefore;
    step.setNameAfter = after.tileSetName;
    // With 5 steps and done at 3, the last two go and the new one becomes the fourth.
    history.steps.resize(history.done);
    history.steps.push_back(std::move(step));
    if (history.steps.size() > TILE_HISTORY_STEPS) {
        history.steps.pop_front();
    }
    // Set from the size, as the oldest step may just have been dropped.
    history.done = history.steps.size();
    return true;
}

const TileStep* StepToUndo(const TileHistory& history) {
    return history.done > 0 ? &history.steps[history.done - 1] : nullptr;
}

const TileStep* StepToRedo(const TileHistory& history) {
    return history.done < history.steps.size() ? &history.steps[history.done] : nullptr;
}

std::vector<int32_t> UndoTileStep(TileHistory& history, TileRegistry& registry) {
    if (history.done == 0) {
        return {};
    }
    // Moves first: with done at 2, the step to take back is steps[1].
    --history.done;
    return Apply(history.steps[history.done], false, registry);
}

std::vector<int32_t> RedoTileStep(TileHistory& history, TileRegistry& registry) {
    if (history.done == history.steps.size()) {
        return {};
    }
    ++history.done;
    return Apply(history.steps[history.done - 1], true, registry);
}

// The pointers lead into the steps themselves, so writing through one changes what Undo or Redo
// will put back.
std::vector<TileSlot*> SlotsInHistory(TileHistory& history) {
    std::vector<TileSlot*> slots;
    for (TileStep& step : history.steps) {
        for (SlotChange& change : step.changes) {
            slots.push_back(&change.before);
            slots.push_back(&change.after);
        }
    }
    return slots;
}

std::string StepNameFromMenuText(std::string_view text) {
    text = text.substr(0, text.find('\t'));
    std::string name;
    for (size_t i = 0; i < text.size(); ++i) {
        // "&&" stands for one "&"; a lone "&" marks the mnemonic.
        if (text[i] == '&' && i + 1 < text.size()) {
            // Steps onto the character after the "&" and copies it whatever it is, so "&&" leaves
            // one "&".
            ++i;
        } else if (text[i] == '&') {
            continue;
        }
        name += text[i];
    }
    constexpr std::string_view ELLIPSIS = " ...";
    if (name.size() >= ELLIPSIS.size() &&
        name.compare(name.size() - ELLIPSIS.size(), ELLIPSIS.size(), ELLIPSIS) == 0) {
        name.resize(name.size() - ELLIPSIS.size());
    }
    return name;
}

// Action, Undo and Redo. Every command that may change the tiles runs as a
// step: BeginTileStep before it, EndTileStep after it with the command's name.
// A step that changed slots is kept (registry/tile_history.h) and named in
// the menu: "&Undo Delete all\tCtrl+Z", "&Redo Activate tile 0123\tCtrl+Y";
// with nothing to undo or redo the item is grayed with its bare text.
//
// While a step is open (its command waits on a dialog or a menu), Undo and
// Redo do nothing: the command would go on with slots it did not find.
#pragma once

#include <windows.h>

#include "registry/tile_registry.h"

#include <string>
#include <vector>

void BeginTileStep();
void EndTileStep(HWND window, const std::string& name);

// The step name of a main menu command: its menu item's text, less "&", the
// shortcut and " ...". A recent tile set is a Load tile set.
std::string MenuCommandName(HWND window, UINT id);

void UndoTileCommand(HWND window);
void RedoTileCommand(HWND window);

// The slot states the steps hold, for a save to keep readable: a save that
// replaces the files they read re-points them, as it does the registry's.
std::vector<TileSlot*> SlotsKeptForUndo();

// Drops every step and grays both items (a new window starts with none).
void ForgetTileHistory(HWND window);

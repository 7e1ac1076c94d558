// Sets replaced under the window. When another program saves a set again
// (or writes over its texture file) after tiles were loaded from it, those
// tiles are no longer read from it (tileset/replaced_files.h): they show as
// unreadable. The user hears why at the next read of tiles: Save, Export,
// View, Check seams and the map's textures at any zoom. One warning box names
// every such file not told of yet, once per version of it, and the map and
// the viewer drop the pictures they kept of its tiles, so that they show the
// hatch and the message, never an older picture.
//
// The map reads tiles while it paints; a box must never open there. The paint
// posts WM_CHECK_REPLACED_SETS instead, and the box follows the paint.
#pragma once

#include "tileset/replaced_files.h"

#include <windows.h>

#include <string>
#include <vector>

constexpr UINT WM_CHECK_REPLACED_SETS = WM_APP + 20;

// At a command that reads tiles: the loaded tiles' files replaced since,
// told as above. Returns once the box, if any, was closed.
void TellReplacedSetFiles(HWND window);

// A save told of these files in its own box: noted as told, and their tiles'
// pictures dropped.
void NoteReplacedFilesTold(HWND window, const std::vector<ReplacedFile>& files);

// A set was loaded: the user sees its texture file as it is now, and tiles
// of an older version that the load left (the set holds them no longer) are
// not told of as replaced.
void NoteTileSetLoaded(const std::string& texturePath);

// From a paint that read tiles: asks for TellReplacedSetFiles once the paint
// is over (one message at a time).
void PostReplacedSetCheck(HWND window);

// WM_CHECK_REPLACED_SETS.
LRESULT OnCheckReplacedSets(HWND window);

// Forgets what was told (WM_DESTROY): the next window starts afresh.
void ForgetReplacedSetNotices();

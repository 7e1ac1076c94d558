// Resource and command ids of the program: resources, menu commands, controls.
#pragma once

// Resources
#define IDB_EARTH 101
#define IDR_MAIN_MENU 102
#define IDR_ACCELERATORS 103
#define IDI_MAIN 107
#define IDD_MAKE_PROGRESS 108
#define IDD_CHECK_PROGRESS 109
#define IDD_GO_TO 110
#define IDD_BLEND_PROGRESS 111

// Controls
#define IDC_STATUS 100
#define IDC_MAKE_PROGRESS 1000
#define IDC_CHECK_PROGRESS 1001
#define IDC_GO_TO_TILE 1002
#define IDC_GO_TO_LONGITUDE 1003
#define IDC_GO_TO_LATITUDE 1004
#define IDC_GO_TO_NOTE 1005
#define IDC_BLEND_PROGRESS 1006

// Main menu commands
#define IDM_LOAD_TILE_SET 40001
#define IDM_EXIT 40003
#define IDM_SAVE_TILE_SET 40005
#define IDM_LOAD_TILE 40007
#define IDM_ACTIVATE_ALL 40011
#define IDM_DEACTIVATE_ALL 40012
#define IDM_DELETE_ALL 40013
#define IDM_MAP_EARTH 40014
#define IDM_MAP_LOAD 40015
#define IDM_MAP_CLEAR 40016
#define IDM_HELP_CONTENTS 40019
#define IDM_TEST_ALL 40021
#define IDM_MAP_TILE_TEXTURES 40022
#define IDM_MAKE_TILE_SET 40024
#define IDM_CHECK_SEAMS 40025
#define IDM_MAP_GO_TO 40026
#define IDM_UNDO 40027
#define IDM_REDO 40028
#define IDM_BLEND_TILES 40030
// File, the recent tile sets: 40100 .. 40107.
#define IDM_RECENT_SET_FIRST 40100
#define RECENT_SET_COUNT 8

// Tile menu commands (the tile menu returns them to its caller; they never
// arrive as WM_COMMAND). Activate/Deactivate shares the id of Activate all.
#define IDM_TILE_LOAD 40008
#define IDM_TILE_DELETE 40009
#define IDM_TILE_EXPORT 40010
#define IDM_TILE_TEST 40020
#define IDM_TILE_VIEW 40023
#define IDM_TILE_BLEND 40029

#include "app/platform_dialogs.h"

FileDialogFunction OpenFileDialog = GetOpenFileNameA;
FileDialogFunction SaveFileDialog = GetSaveFileNameA;
MessageBoxFunction ShowMessageBox = MessageBoxA;
PopupMenuFunction TrackMenu = TrackPopupMenu;
WinHelpFunction OpenHelpFile = WinHelpA;

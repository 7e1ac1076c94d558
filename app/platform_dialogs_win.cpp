/*
 * Points the replaceable user interface hooks at the real Win32 functions, and shows UTF-8 message
 * boxes through their hook, so that scripted tests see them too.
 */
#include "app/platform_dialogs.h"

#include "fileio/utf8_win.h"

FileDialogFunction OpenFileDialog = GetOpenFileNameW;
FileDialogFunction SaveFileDialog = GetSaveFileNameW;
MessageBoxFunction ShowMessageBox = MessageBoxW;
PopupMenuFunction TrackMenu = TrackPopupMenu;
WinHelpFunction OpenHelpFile = WinHelpW;

int ShowMessageBoxUtf8(HWND owner, std::string_view text, std::string_view caption, UINT type) {
    return ShowMessageBox(owner, WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(), type);
}

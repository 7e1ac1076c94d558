#include "app/file_dialog.h"

#include "app/main_window.h"
#include "app/platform_dialogs.h"
#include "app/settings.h"
#include "fileio/utf8_win.h"

#include <algorithm>
#include <cwchar>

namespace {

// The byte offset in the UTF-8 path of a UTF-16 offset that the dialog gave.
size_t Utf8Offset(const std::wstring& path, size_t wideOffset) {
    return Utf8FromWide(std::wstring_view(path).substr(0, std::min(wideOffset, path.size())))
        .size();
}

} // namespace

bool AskFileName(HWND owner, const FileDialogSetup& setup, const std::string& initialName,
                 wchar_t* buffer, FileChoice& choice) {
    // One description and pattern pair, each NUL-terminated, then the empty string.
    std::wstring filter = WideFromUtf8(setup.filterDescription);
    filter += L'\0';
    filter += WideFromUtf8(setup.filterPattern);
    filter += L'\0';
    filter += L'\0';
    const std::wstring title = WideFromUtf8(setup.title);

    const std::wstring initial = WideFromUtf8(initialName);
    size_t length = std::min(initial.size(), FILE_NAME_BUFFER_SIZE - 1);
    // A cut never leaves half of a surrogate pair.
    if (length < initial.size() && length > 0 && IS_HIGH_SURROGATE(initial[length - 1])) {
        --length;
    }
    std::wmemcpy(buffer, initial.data(), length);
    buffer[length] = L'\0';

    // sizeof(OPENFILENAMEW), not the old 76-byte size: a 64-bit system fails
    // every dialog with that one, silently, as if it had been cancelled.
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.hInstance = ProgramInstance;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = buffer;
    dialog.nMaxFile = static_cast<DWORD>(FILE_NAME_BUFFER_SIZE);
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = setup.flags;
    // Each dialog starts where it last chose a file, in this run or an earlier one.
    const std::wstring folder = WideFromUtf8(RememberedFolder(setup.title));
    if (!folder.empty()) {
        dialog.lpstrInitialDir = folder.c_str();
    }

    const BOOL chosen = setup.save ? SaveFileDialog(&dialog) : OpenFileDialog(&dialog);
    if (!chosen) {
        return false;
    }
    const std::wstring path(buffer, std::wcslen(buffer));
    choice.path = Utf8FromWide(path);
    choice.fileOffset = Utf8Offset(path, dialog.nFileOffset);
    choice.extensionOffset = Utf8Offset(path, dialog.nFileExtension);
    if (dialog.nFileExtension == 0) {
        choice.extensionOffset = choice.path.size(); // the name has no extension
    }
    RememberFolderOf(setup.title, choice.path);
    return true;
}

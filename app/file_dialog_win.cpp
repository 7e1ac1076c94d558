#include "app/file_dialog.h"

#include "app/main_window.h"
#include "app/platform_dialogs.h"
#include "app/settings.h"
#include "fileio/file_io.h"
#include "fileio/utf8_win.h"
#include "tileset/set_name_choice.h"
#include "tileset/tile_set_names.h"

#include <algorithm>
#include <cwchar>

namespace {

// The byte offset in the UTF-8 path of a UTF-16 offset that the dialog gave.
size_t Utf8Offset(const std::wstring& path, size_t wideOffset) {
    return Utf8FromWide(std::wstring_view(path).substr(0, std::min(wideOffset, path.size())))
        .size();
}

// The dialog's own question about replacing a file, asked by the program for
// a file the dialog did not ask about.
bool AskToReplace(HWND owner, const char* caption, const std::string& path) {
    const std::string text =
        std::string(FileTitleOf(path)) + " already exists.\nDo you want to replace it?";
    return ShowMessageBoxUtf8(owner, text, caption, MB_YESNO | MB_ICONWARNING) == IDYES;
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
    const std::wstring defaultExtension =
        setup.defaultExtension != nullptr ? WideFromUtf8(setup.defaultExtension) : L"";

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
    if (setup.defaultExtension != nullptr) {
        dialog.lpstrDefExt = defaultExtension.c_str();
    }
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

bool AskTileSetName(HWND owner, const std::string& initialName, wchar_t* buffer,
                    std::string& basePath) {
    std::string name = initialName;
    for (;;) {
        FileChoice choice;
        if (!AskFileName(owner, SAVE_TILE_SET_DIALOG, name, buffer, choice)) {
            return false;
        }
        basePath = SetBasePathForChosenName(choice.path);
        const std::string description = basePath + "bin";
        const std::string texture = basePath + "tex";
        // The dialog asked about the file it returned, when that was there.
        if (PathExists(choice.path) && SameFile(choice.path, description)) {
            return true;
        }
        const std::string& existing = PathExists(description) ? description : texture;
        if (!PathExists(existing) || AskToReplace(owner, SAVE_TILE_SET_DIALOG.title, existing)) {
            return true;
        }
        name = FileTitleOf(description); // back to the dialog, as its own No does
    }
}

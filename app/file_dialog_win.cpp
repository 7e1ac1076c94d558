#include "app/file_dialog.h"

#include "app/main_window.h"
#include "app/platform_dialogs.h"

#include <algorithm>
#include <cstring>

bool AskFileName(HWND owner, const FileDialogSetup& setup, const std::string& initialName,
                 char* buffer, FileChoice& choice) {
    // One description and pattern pair, each NUL-terminated, then the empty string.
    std::string filter = setup.filterDescription;
    filter += '\0';
    filter += setup.filterPattern;
    filter += '\0';
    filter += '\0';

    const size_t length = std::min(initialName.size(), FILE_NAME_BUFFER_SIZE - 1);
    std::memcpy(buffer, initialName.data(), length);
    buffer[length] = '\0';

    // sizeof(OPENFILENAMEA), not the old 76-byte size: a 64-bit system fails
    // every dialog with that one, silently, as if it had been cancelled.
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.hInstance = ProgramInstance;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = buffer;
    dialog.nMaxFile = static_cast<DWORD>(FILE_NAME_BUFFER_SIZE);
    dialog.lpstrTitle = setup.title;
    dialog.Flags = setup.flags;

    const BOOL chosen = setup.save ? SaveFileDialog(&dialog) : OpenFileDialog(&dialog);
    if (!chosen) {
        return false;
    }
    choice.path = buffer;
    choice.fileOffset = std::min<size_t>(dialog.nFileOffset, choice.path.size());
    choice.extensionOffset = std::min<size_t>(dialog.nFileExtension, choice.path.size());
    if (dialog.nFileExtension == 0) {
        choice.extensionOffset = choice.path.size(); // the name has no extension
    }
    return true;
}

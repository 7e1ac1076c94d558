#include "app/open_files.h"

#include <shellapi.h>

void OpenFiles(HWND, const std::vector<std::string>&) {}

void OpenCommandLineFiles(HWND) {}

LRESULT OnDropFiles(HWND, HDROP drop) {
    DragFinish(drop);
    return 0;
}

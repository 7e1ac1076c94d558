// Scope-bound owners of the GDI objects that drawing code takes for a moment:
// a window's device context, memory device contexts, selections and bitmaps.
// Each gives its object back on every path out of the scope.
#pragma once

#include <windows.h>

#include <utility>

// The header of a 32-bit top-down DIB: pixels 0x00RRGGBB (or 0xAARRGGBB),
// top row first, the layout all of the program's pixel code works in.
inline BITMAPINFO TopDownPixelsInfo(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// A window's device context, released on scope exit.
struct WindowDc {
    HWND window;
    HDC dc;
    explicit WindowDc(HWND owner) : window(owner), dc(GetDC(owner)) {}
    ~WindowDc() {
        if (dc != nullptr) {
            ReleaseDC(window, dc);
        }
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
};

// A memory device context compatible with another, deleted on scope exit.
struct MemoryDc {
    HDC dc;
    explicit MemoryDc(HDC reference) : dc(CreateCompatibleDC(reference)) {}
    ~MemoryDc() {
        if (dc != nullptr) {
            DeleteDC(dc);
        }
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
};

// Selects an object into a DC and selects the one it replaced back on scope
// exit, so that the DC can be deleted and the object freed afterwards.
struct Selection {
    HDC dc;
    HGDIOBJ previous;
    Selection(HDC target, HGDIOBJ object) : dc(target), previous(SelectObject(target, object)) {}
    ~Selection() {
        if (previous != nullptr && previous != HGDI_ERROR) {
            SelectObject(dc, previous);
        }
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
};

// A bitmap deleted on scope exit unless released. Declared before the DCs it
// is selected into, so that it outlives them.
struct OwnedBitmap {
    HBITMAP bitmap = nullptr;
    OwnedBitmap() = default;
    explicit OwnedBitmap(HBITMAP owned) : bitmap(owned) {}
    ~OwnedBitmap() {
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
        }
    }
    OwnedBitmap(const OwnedBitmap&) = delete;
    OwnedBitmap& operator=(const OwnedBitmap&) = delete;
    void Reset(HBITMAP owned) { OwnedBitmap old(std::exchange(bitmap, owned)); }
    HBITMAP Release() { return std::exchange(bitmap, nullptr); }
};

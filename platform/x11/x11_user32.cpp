#include "x11_user32.h"

#include <algorithm>
#include <type_traits>

#include "x11_window.h"

namespace dialmeter::x11 {

using namespace dialmeter::user32;

static_assert(std::is_same_v<decltype(SetWindowPos), user32::SetWindowPosFn>);
static_assert(std::is_same_v<decltype(GetWindowLongA), user32::GetWindowLongAFn>);
static_assert(std::is_same_v<decltype(SetWindowLongA), user32::SetWindowLongAFn>);
static_assert(
    std::is_same_v<decltype(SetLayeredWindowAttributes), user32::SetLayeredWindowAttributesFn>);

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    WindowRecord* record = find(hWnd);
    if (record == nullptr) {
        return 0;
    }
    Window window = record->window;
    BOOL result = 1;
    if ((uFlags & SWP_NOZORDER) == 0) {
        if (hWndInsertAfter == HWND_TOPMOST || hWndInsertAfter == HWND_NOTOPMOST) {
            if (!set_state(window, NetState::KeepAbove, hWndInsertAfter == HWND_TOPMOST)) {
                result = 0;
            }
        } else if (hWndInsertAfter == HWND_TOP) {
            XRaiseWindow(display(), window);
        } else if (hWndInsertAfter == HWND_BOTTOM) {
            XLowerWindow(display(), window);
        }
    }
    if ((uFlags & SWP_NOMOVE) == 0) {
        XMoveWindow(display(), window, X, Y);
    }
    if ((uFlags & SWP_NOSIZE) == 0) {
        XResizeWindow(display(), window, static_cast<unsigned>(std::max(cx, 1)),
                      static_cast<unsigned>(std::max(cy, 1)));
    }
    XFlush(display());
    return result;
}

LONG GetWindowLongA(HWND hWnd, int nIndex) {
    WindowRecord* record = find(hWnd);
    if (record == nullptr || nIndex != GWL_EXSTYLE) {
        return 0;
    }
    return (record->exstyle & ~WS_EX_TOPMOST) | (record->above ? WS_EX_TOPMOST : 0);
}

LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    WindowRecord* record = find(hWnd);
    if (record == nullptr || nIndex != GWL_EXSTYLE) {
        return 0;
    }
    LONG previous = GetWindowLongA(hWnd, nIndex);
    // As on Windows, the topmost bit follows SetWindowPos, not this call.
    record->exstyle = dwNewLong & ~WS_EX_TOPMOST;
    if ((previous & WS_EX_LAYERED) != 0 && (dwNewLong & WS_EX_LAYERED) == 0) {
        record->layered_flags = 0;
        clear_opacity(record->window);
    }
    return previous;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags) {
    WindowRecord* record = find(hwnd);
    if (record == nullptr || (record->exstyle & WS_EX_LAYERED) == 0) {
        return 0;
    }
    record->color_key = crKey;
    record->alpha = bAlpha;
    record->layered_flags = dwFlags;
    if ((dwFlags & LWA_ALPHA) != 0) {
        set_opacity(record->window, bAlpha);
    } else {
        clear_opacity(record->window);
    }
    return 1;
}

namespace {
const StaticLibrary::Entry kEntries[] = {
    {"SetWindowPos", proc(&SetWindowPos)},
    {"GetWindowLongA", proc(&GetWindowLongA)},
    {"SetWindowLongA", proc(&SetWindowLongA)},
    {"SetLayeredWindowAttributes", proc(&SetLayeredWindowAttributes)},
};
}  // namespace

Library& user32() {
    static StaticLibrary library("user32", kEntries);
    return library;
}

}  // namespace dialmeter::x11

#include "layer_user32.h"

#include <algorithm>
#include <type_traits>

namespace dialmeter::wayland {

using namespace dialmeter::user32;

static_assert(std::is_same_v<decltype(SetWindowPos), user32::SetWindowPosFn>);
static_assert(std::is_same_v<decltype(GetWindowLongA), user32::GetWindowLongAFn>);
static_assert(std::is_same_v<decltype(SetWindowLongA), user32::SetWindowLongAFn>);
static_assert(
    std::is_same_v<decltype(SetLayeredWindowAttributes), user32::SetLayeredWindowAttributesFn>);

namespace {

constexpr LONG WS_EX_TOPMOST = 0x00000008;
const HWND HWND_NOTOPMOST = static_cast<HWND>(-2);
constexpr UINT SWP_NOZORDER = 0x0004;

struct Record {
    HWND hwnd = 0;
    LayerWindow* window = nullptr;
    LONG exstyle = 0;
    bool topmost = false;
};

Record g_record;

Record* find(HWND hwnd) {
    return g_record.window != nullptr && hwnd == g_record.hwnd ? &g_record : nullptr;
}

}  // namespace

void adopt(HWND hwnd, LayerWindow* window) {
    g_record = Record{hwnd, window, 0, false};
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    Record* record = find(hWnd);
    if (record == nullptr) {
        return 0;
    }
    if ((uFlags & SWP_NOZORDER) == 0 &&
        (hWndInsertAfter == HWND_TOPMOST || hWndInsertAfter == HWND_NOTOPMOST)) {
        record->topmost = hWndInsertAfter == HWND_TOPMOST;
        record->window->set_topmost(record->topmost);
    }
    if ((uFlags & SWP_NOMOVE) == 0) {
        record->window->move(X, Y);
    }
    if ((uFlags & SWP_NOSIZE) == 0) {
        record->window->resize(std::max(cx, 1), std::max(cy, 1));
    }
    return 1;
}

LONG GetWindowLongA(HWND hWnd, int nIndex) {
    Record* record = find(hWnd);
    if (record == nullptr || nIndex != GWL_EXSTYLE) {
        return 0;
    }
    return (record->exstyle & ~WS_EX_TOPMOST) | (record->topmost ? WS_EX_TOPMOST : 0);
}

LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    Record* record = find(hWnd);
    if (record == nullptr || nIndex != GWL_EXSTYLE) {
        return 0;
    }
    LONG previous = GetWindowLongA(hWnd, nIndex);
    // As on Windows, the topmost bit follows SetWindowPos, not this call.
    record->exstyle = dwNewLong & ~WS_EX_TOPMOST;
    if ((previous & WS_EX_LAYERED) != 0 && (dwNewLong & WS_EX_LAYERED) == 0) {
        record->window->set_alpha(255);
    }
    return previous;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF, BYTE bAlpha, DWORD dwFlags) {
    Record* record = find(hwnd);
    if (record == nullptr || (record->exstyle & WS_EX_LAYERED) == 0) {
        return 0;
    }
    record->window->set_alpha((dwFlags & LWA_ALPHA) != 0 ? bAlpha : 255);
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

}  // namespace dialmeter::wayland

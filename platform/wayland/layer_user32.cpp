/*
 * Gives four user32 functions a window to act on. adopt() stores a handle, its LayerWindow and
 * fresh attributes in the single g_record; each function looks its handle up with find() and
 * passes the record to the shared rules in emulated_user32, or returns 0 when the handle is
 * unknown. user32() offers the same functions by name.
 */
#include "platform/wayland/layer_user32.h"

#include <type_traits>

namespace dialmeter::wayland {

using namespace dialmeter::user32;

// The signatures must match the meter's function types exactly, and a mismatch stops the build
// here.
static_assert(std::is_same_v<decltype(SetWindowPos), user32::SetWindowPosFn>);
static_assert(std::is_same_v<decltype(GetWindowLongA), user32::GetWindowLongAFn>);
static_assert(std::is_same_v<decltype(SetWindowLongA), user32::SetWindowLongAFn>);
static_assert(
    std::is_same_v<decltype(SetLayeredWindowAttributes), user32::SetLayeredWindowAttributesFn>);

namespace {

struct Record {
    HWND hwnd = 0;
    LayerWindow* window = nullptr;
    emulated_user32::Attributes user32;
};

Record g_record;

// The window is tested as well because an empty record has handle 0, which a call with handle 0
// would otherwise match.
Record* find(HWND hwnd) {
    return g_record.window != nullptr && hwnd == g_record.hwnd ? &g_record : nullptr;
}

}  // namespace

void adopt(HWND hwnd, LayerWindow* window) {
    // The whole record is replaced, so styles and opacity kept for an earlier window do not carry
    // over.
    g_record = Record{hwnd, window, {}};
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    Record* record = find(hWnd);
    return record == nullptr
               ? 0
               : emulated_user32::set_window_pos(*record->window, record->user32, hWndInsertAfter,
                                                 X, Y, cx, cy, uFlags);
}

LONG GetWindowLongA(HWND hWnd, int nIndex) {
    Record* record = find(hWnd);
    // Reads the kept attributes alone, without touching the window.
    return record == nullptr ? 0 : emulated_user32::get_window_long(record->user32, nIndex);
}

LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    Record* record = find(hWnd);
    return record == nullptr ? 0
                             : emulated_user32::set_window_long(*record->window, record->user32,
                                                                nIndex, dwNewLong);
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags) {
    Record* record = find(hwnd);
    return record == nullptr ? 0
                             : emulated_user32::set_layered_window_attributes(
                                   *record->window, record->user32, crKey, bAlpha, dwFlags);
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
    // Built on the first call and shared by later ones, so the returned reference stays valid.
    static StaticLibrary library("user32", kEntries);
    return library;
}

}  // namespace dialmeter::wayland

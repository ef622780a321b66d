#include "platform/x11/x11_user32.h"

#include <type_traits>

#include "platform/x11/x11_window.h"

namespace dialmeter::x11 {

using namespace dialmeter::user32;

static_assert(std::is_same_v<decltype(SetWindowPos), user32::SetWindowPosFn>);
static_assert(std::is_same_v<decltype(GetWindowLongA), user32::GetWindowLongAFn>);
static_assert(std::is_same_v<decltype(SetWindowLongA), user32::SetWindowLongAFn>);
static_assert(
    std::is_same_v<decltype(SetLayeredWindowAttributes), user32::SetLayeredWindowAttributesFn>);

namespace {

// The x11 layer's window behind a handle.
class X11Window final : public emulated_user32::Window {
  public:
    explicit X11Window(const WindowRecord& record) : window_(record.window) {}

    bool set_topmost(bool topmost) override {
        return set_state(window_, NetState::KeepAbove, topmost);
    }
    void raise() override { XRaiseWindow(display(), window_); }
    void lower() override { XLowerWindow(display(), window_); }
    void move(int x, int y) override { XMoveWindow(display(), window_, x, y); }
    void resize(int width, int height) override {
        XResizeWindow(display(), window_, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    }
    void set_alpha(BYTE alpha) override {
        if (alpha == 255) {
            clear_opacity(window_);
        } else {
            set_opacity(window_, alpha);
        }
    }

  private:
    ::Window window_;
};

}  // namespace

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    WindowRecord* record = find(hWnd);
    if (record == nullptr) {
        return 0;
    }
    X11Window window(*record);
    BOOL result = emulated_user32::set_window_pos(window, record->user32, hWndInsertAfter, X, Y, cx,
                                                  cy, uFlags);
    XFlush(display());
    return result;
}

LONG GetWindowLongA(HWND hWnd, int nIndex) {
    WindowRecord* record = find(hWnd);
    return record == nullptr ? 0 : emulated_user32::get_window_long(record->user32, nIndex);
}

LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    WindowRecord* record = find(hWnd);
    if (record == nullptr) {
        return 0;
    }
    X11Window window(*record);
    return emulated_user32::set_window_long(window, record->user32, nIndex, dwNewLong);
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags) {
    WindowRecord* record = find(hwnd);
    if (record == nullptr) {
        return 0;
    }
    X11Window window(*record);
    return emulated_user32::set_layered_window_attributes(window, record->user32, crKey, bAlpha,
                                                          dwFlags);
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

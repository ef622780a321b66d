// This program's top-level X11 windows as the window manager sees them (EWMH): their states
// (above, not in the task bar, not in the pager), their extended style and layered attributes
// kept here, so that all of it survives a hide and a show.
//   [X] _NET_WM_STATE written as the property while a window is withdrawn and sent as client
//       messages while it is mapped; written again before every map, since a window manager
//       drops the property when a window is withdrawn, and asked for again once mapped
//   [X] the window manager's support of an atom (_NET_SUPPORTING_WM_CHECK, _NET_SUPPORTED),
//       asked afresh each time, since a window manager may start or be replaced later
//   [X] X errors of a window that went away are caught, never fatal
//   [X] the meter's window described once before its first map (ICCCM and EWMH): class, no
//       input focus, the window manager's close, no decorations, a dock, no focus on map, its
//       machine and process
//   [ ] several screens: everything is on the display's default screen
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "host/winapi.h"

namespace dialmeter::x11 {

enum class NetState { KeepAbove, SkipTaskbar, SkipPager };

// What is kept of one window.
struct WindowRecord {
    Window window = 0;
    bool mapped = false;
    bool above = false;
    bool skip_taskbar = false;
    bool skip_pager = false;
    // user32's view of it.
    winapi::LONG exstyle = 0;
    winapi::COLORREF color_key = 0;
    winapi::BYTE alpha = 255;
    winapi::DWORD layered_flags = 0;
};

// The display every window here lives on; nullptr detaches (all windows are forgotten).
void attach(Display* display);
Display* display();

// A top-level window of this program becomes known here (the user32 functions accept its
// handle); forget drops it.
void adopt(Window window);
void forget(Window window);
// The record of a known window, or nullptr.
WindowRecord* find(winapi::HWND hwnd);

// True when a window manager runs and lists the atom in _NET_SUPPORTED.
bool wm_supports(const char* atom_name);

// Sets or clears a state of a known window; false when the window manager does not support it
// (the state is still kept and written, for a window manager that may come later).
bool set_state(Window window, NetState state, bool on);

// Maps and withdraws a known window, writing its states before each map.
void map(Window window);
void withdraw(Window window);
// Once the window manager has mapped the window (MapNotify): its states again, as requests.
// A window manager still letting go of the window after a quick hide may have dropped the
// property written before the map.
void window_mapped(Window window);

// _NET_WM_WINDOW_OPACITY at alpha/255, for a compositing manager; clear_opacity makes the
// window opaque again.
void set_opacity(Window window, winapi::BYTE alpha);
void clear_opacity(Window window);

// Describes the meter's window, before its first map, to the window manager: WM_CLASS `name`,
// WM_DELETE_WINDOW, no input focus (WM_HINTS), no frame (the Motif hints), the dock type, a user
// time of 0 (not focused when mapped), WM_CLIENT_MACHINE and _NET_WM_PID. True when the window
// manager supports the dock type; the type is written either way, for a window manager that
// starts later (one that does not know it treats the window as a normal one).
bool describe_meter_window(Window window, const char* name);

// Reports X errors on standard error instead of ending the program (Xlib's default).
void report_errors_and_go_on();

}  // namespace dialmeter::x11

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
//       machine and process, its title as UTF-8 (_NET_WM_NAME, WM_NAME)
//   [X] overlays: override-redirect windows that no window manager stacks, places, focuses,
//       puts on one workspace or lists in a task bar or switcher; kept above every managed
//       window here (raised again whenever a managed window is stacked over them), drawn at
//       their own opacity through an ARGB visual while a compositing manager runs
//   [ ] several screens: everything is on the display's default screen
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "host/winapi.h"
#include "platform/linux/emulated_user32.h"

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
    emulated_user32::Attributes user32;
    // An override-redirect window kept above the managed ones by this layer.
    bool overlay = false;
    // Set for an overlay that draws its opacity itself (an ARGB window): called when what it
    // should draw changes (its alpha, a compositing manager coming or going).
    std::function<void()> repaint;
};

// The display every window here lives on; nullptr detaches (all windows are forgotten).
void attach(Display* display);
Display* display();

// A top-level window of this program becomes known here (the user32 functions accept its
// handle); forget drops it.
void adopt(Window window);
// The same for an override-redirect window of this program (see the list above); `repaint`
// given when it draws its opacity itself.
void adopt_overlay(Window window, std::function<void()> repaint = {});
void forget(Window window);
// An override-redirect window that its toolkit has just mapped (the question): adopted as an
// overlay, shown and kept above until it is forgotten.
void keep_above(Window window);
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
// window opaque again. An overlay that draws its opacity itself is asked to repaint instead.
void set_opacity(Window window, winapi::BYTE alpha);
void clear_opacity(Window window);

// True while a compositing manager runs on the default screen (it owns _NET_WM_CM_S<n>:
// picom, xfwm4's compositor, the X window manager of a Wayland compositor under XWayland).
bool composited();
// The alpha a window that draws its opacity itself draws at: its layered alpha while a
// compositing manager runs, else 255 (an X server alone shows no alpha, only the colours).
winapi::BYTE drawn_alpha(const WindowRecord& record);
// A visual of 32 bits with alpha on the default screen, for an overlay that draws its opacity.
std::optional<XVisualInfo> argb_visual();

// The root window's events this layer asked for (its children restacked, mapped; the
// compositing manager's selection changing hands), handed over by the event loop.
void handle_event(const XEvent& event);

// _NET_WM_NAME and WM_NAME (and the icon names) as the UTF-8 text `title`; WM_NAME in the
// encoding Xlib chooses for it (STRING for Latin-1 text, else COMPOUND_TEXT).
void set_title(Window window, std::string_view title);

// Describes the meter's window, before its first map, to the window manager: WM_CLASS `name`,
// WM_DELETE_WINDOW, no input focus (WM_HINTS), no frame (the Motif hints), the dock type, a user
// time of 0 (not focused when mapped), WM_CLIENT_MACHINE and _NET_WM_PID. True when the window
// manager supports the dock type; the type is written either way, for a window manager that
// starts later (one that does not know it treats the window as a normal one).
bool describe_meter_window(Window window, const char* name);

// What a window of this program says of itself to a window manager beyond its name and class:
// no frame (the Motif hints), the user's time of the event it answers when given
// (_NET_WM_USER_TIME; 0 asks not to be focused when mapped), its machine and process.
void describe_client(Window window, std::optional<unsigned long> user_time);

// Reports X errors on standard error instead of ending the program (Xlib's default).
void report_errors_and_go_on();

}  // namespace dialmeter::x11

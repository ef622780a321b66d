// The rules of the four user32 window functions as Windows keeps them, for a host that
// emulates them over its own window (X11, a layer-shell surface): what is kept, what each call
// answers, and what it asks of the window.
//   [X] SetWindowPos: HWND_TOPMOST / HWND_NOTOPMOST make the window topmost or not (FALSE when
//       the desktop cannot keep it so; the flag is kept either way), HWND_TOP / HWND_BOTTOM
//       raise and lower it, unless SWP_NOZORDER; the position unless SWP_NOMOVE; the size
//       unless SWP_NOSIZE (at least 1 x 1)
//   [X] GetWindowLongA / SetWindowLongA with GWL_EXSTYLE keep the extended style; WS_EX_TOPMOST
//       reads back as SetWindowPos left it, and SetWindowLongA does not change it; clearing
//       WS_EX_LAYERED makes the window opaque again
//   [X] SetLayeredWindowAttributes fails for a window without WS_EX_LAYERED; LWA_ALPHA draws
//       it at alpha/255, without it opaque
//   [ ] colour key: kept, not drawn: the meter's label never paints its key colour
//   [ ] other GWL_ indexes and SWP_ flags: answered 0, ignored
#pragma once

#include "window/user32.h"

namespace dialmeter::emulated_user32 {

using namespace dialmeter::user32;

inline constexpr LONG WS_EX_TOPMOST = 0x00000008;
inline const HWND HWND_TOP = 0;
inline const HWND HWND_BOTTOM = 1;
inline const HWND HWND_NOTOPMOST = static_cast<HWND>(-2);
inline constexpr UINT SWP_NOZORDER = 0x0004;

// What the four functions ask of the host's window.
class Window {
  public:
    virtual ~Window() = default;
    // False when the desktop cannot keep it so.
    virtual bool set_topmost(bool topmost) = 0;
    virtual void raise() {}
    virtual void lower() {}
    virtual void move(int x, int y) = 0;
    virtual void resize(int width, int height) = 0;
    // 255 is opaque.
    virtual void set_alpha(BYTE alpha) = 0;
};

// What user32 keeps of a window.
struct Attributes {
    LONG exstyle = 0;  // without WS_EX_TOPMOST
    bool topmost = false;
    COLORREF color_key = 0;
    BYTE alpha = 255;
    DWORD layered_flags = 0;
};

// The alpha the attributes draw the window at: its alpha when layered with LWA_ALPHA, else 255.
BYTE layered_alpha(const Attributes& attributes);

// The four calls on a known window.
BOOL set_window_pos(Window& window, Attributes& attributes, HWND insert_after, int x, int y, int cx,
                    int cy, UINT flags);
LONG get_window_long(const Attributes& attributes, int index);
LONG set_window_long(Window& window, Attributes& attributes, int index, LONG value);
BOOL set_layered_window_attributes(Window& window, Attributes& attributes, COLORREF key, BYTE alpha,
                                   DWORD flags);

}  // namespace dialmeter::emulated_user32

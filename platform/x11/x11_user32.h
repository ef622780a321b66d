// The four user32 window functions of the meter over X11 and EWMH, for this program's own
// windows (x11::adopt); any other handle fails as an invalid one does on Windows.
//   [X] topmost: SetWindowPos with HWND_TOPMOST / HWND_NOTOPMOST sets / clears
//       _NET_WM_STATE_ABOVE, kept through hide and show; FALSE where no window manager
//       supports it; for an overlay (x11::adopt_overlay) this layer keeps it above itself,
//       window manager or none; HWND_TOP / HWND_BOTTOM raise / lower; the position and size
//       unless SWP_NOMOVE / SWP_NOSIZE (pixels, as on Windows)
//   [X] extended style: GetWindowLongA / SetWindowLongA with GWL_EXSTYLE keep it here;
//       WS_EX_TOPMOST reads back as SetWindowPos left it; clearing WS_EX_LAYERED makes the
//       window opaque again
//   [X] opacity: SetLayeredWindowAttributes with LWA_ALPHA sets _NET_WM_WINDOW_OPACITY to
//       alpha/255, which a compositing manager (picom, the desktops' own) draws, or has an
//       overlay with an ARGB visual draw it itself; fails, as on Windows, for a window without
//       WS_EX_LAYERED
//   [ ] colour key: LWA_COLORKEY is kept, not drawn: the meter's label never paints its key
//       colour (red 1, green 0, blue 0), so no pixel would be left out
//   [ ] other GWL_ indexes and SWP_ flags: answered 0, ignored
#pragma once

#include "host/library.h"
#include "platform/linux/emulated_user32.h"

namespace dialmeter::x11 {

using winapi::BOOL;
using winapi::BYTE;
using winapi::COLORREF;
using winapi::DWORD;
using winapi::HWND;
using winapi::LONG;
using winapi::UINT;

using emulated_user32::HWND_BOTTOM;
using emulated_user32::HWND_NOTOPMOST;
using emulated_user32::HWND_TOP;
using emulated_user32::SWP_NOZORDER;
using emulated_user32::WS_EX_TOPMOST;

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
LONG GetWindowLongA(HWND hWnd, int nIndex);
LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags);

// The four as the library "user32" for the meter's platform table.
Library& user32();

}  // namespace dialmeter::x11

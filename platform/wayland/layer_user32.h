// The four user32 window functions of the meter over a layer-shell surface, for this program's
// own window (adopt); any other handle fails as an invalid one does on Windows.
//   [X] topmost: SetWindowPos with HWND_TOPMOST puts the surface on the overlay layer, above
//       every window and above full-screen ones; HWND_NOTOPMOST on the top layer, above
//       ordinary windows only; the layer is kept through hide and show
//   [X] position and size unless SWP_NOMOVE / SWP_NOSIZE (logical pixels): margins from the
//       top-left anchor, and the surface's size
//   [X] extended style: GetWindowLongA / SetWindowLongA with GWL_EXSTYLE keep it here;
//       WS_EX_TOPMOST reads back as SetWindowPos left it; clearing WS_EX_LAYERED makes the
//       window opaque again
//   [X] opacity: SetLayeredWindowAttributes with LWA_ALPHA draws the surface at alpha/255 by
//       its own alpha channel, which the compositor blends; fails, as on Windows, for a window
//       without WS_EX_LAYERED
//   [ ] HWND_TOP / HWND_BOTTOM: a layer surface has no place among windows to raise or lower
//       it to; answered 1, nothing done
//   [ ] colour key: LWA_COLORKEY is kept, not drawn: the meter's label never paints its key
//       colour (red 1, green 0, blue 0), so no pixel would be left out
//   [ ] other GWL_ indexes and SWP_ flags: answered 0, ignored
#pragma once

#include "host/library.h"
#include "platform/linux/emulated_user32.h"

namespace dialmeter::wayland {

// What the four functions change on the host's window (the rules: emulated_user32.h).
using LayerWindow = emulated_user32::Window;

// Makes `window` the one reached through `hwnd`; nullptr forgets it.
void adopt(winapi::HWND hwnd, LayerWindow* window);

winapi::BOOL SetWindowPos(winapi::HWND hWnd, winapi::HWND hWndInsertAfter, int X, int Y, int cx,
                          int cy, winapi::UINT uFlags);
winapi::LONG GetWindowLongA(winapi::HWND hWnd, int nIndex);
winapi::LONG SetWindowLongA(winapi::HWND hWnd, int nIndex, winapi::LONG dwNewLong);
winapi::BOOL SetLayeredWindowAttributes(winapi::HWND hwnd, winapi::COLORREF crKey,
                                        winapi::BYTE bAlpha, winapi::DWORD dwFlags);

// The four as the library "user32" for the meter's platform table.
Library& user32();

}  // namespace dialmeter::wayland

// The meter's program on Linux: the FLTK host on X11, user32 over X11 and EWMH, kernel32's
// private-profile pair over our own reader and writer, "RasApi32.dll" over rtnetlink, and the
// meter form over them.
//   [X] topmost: _NET_WM_STATE_ABOVE, kept through hide and show (x11_user32.h)
//   [X] opacity: _NET_WM_WINDOW_OPACITY, drawn by a compositing manager (x11_user32.h)
//   [ ] colour key: kept, not drawn; the label never paints the key colour (x11_user32.h)
//   [X] task-list hiding: SKIP_TASKBAR, SKIP_PAGER and a dock window type (fltk_host.h)
//   [X] focus: showing the meter never takes the keyboard focus (fltk_host.h)
//   [X] DPI: Xft.dpi or the screen's size, twips rounded to whole pixels (fltk_host.h)
//   [X] every way out stores the total once (ways_out.h)
//   [X] one meter per program folder: a second one ends before start-up (one_meter.h)
#pragma once

#include "host/meter_main.h"

// Its meter_main gives 1 when no X display can be opened, when the
// X server goes away or when another meter runs for the program folder, 0 otherwise.

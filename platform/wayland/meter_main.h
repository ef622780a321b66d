// The meter's program on Wayland: the layer-shell host on wayland-client, user32 over the layer
// surface, kernel32's private-profile pair over our own reader and writer, "RasApi32.dll" over
// rtnetlink, and the meter form over them.
//   [X] topmost: the overlay layer, above every window (layer_user32.h)
//   [X] opacity: the surface's own alpha, blended by the compositor (layer_user32.h)
//   [ ] colour key: kept, not drawn; the label never paints the key colour (layer_user32.h)
//   [X] task-list hiding: a layer surface has no entry anywhere (wayland_host.h)
//   [X] focus: the surface never takes the keyboard (wayland_host.h)
//   [X] DPI: 96 dots per inch in logical pixels, scaled by the compositor's output scale
//   [X] every way out stores the total once (wayland_host.h)
//   [X] one meter per program folder, the X11 one's lock (one_meter.h)
//   [ ] a compositor without layer-shell (GNOME): refused; the X11 meter runs there
#pragma once

#include "host/meter_main.h"

// Its meter_main gives 1 when no Wayland display with layer-shell
// can be opened, when the compositor goes away or when another meter runs for the program
// folder, 0 otherwise.

// Which host runs the meter: the X11 one here, or the Wayland one (a program of its own beside
// this one, named after it with "-wayland", so that the X11 meter maps no Wayland library).
//   [X] Wayland when WAYLAND_DISPLAY is set and the compositor offers layer-shell
//       (zwlr_layer_shell_v1: KDE Plasma, sway, Hyprland, river, labwc, Wayfire); else X11, on
//       XWayland or a plain X session (GNOME offers no layer-shell)
//   [X] DIALMETER_DISPLAY=x11 or wayland forces one; another value is reported and ignored
//   [X] the compositor asked through libwayland-client loaded for the question only, and only
//       when WAYLAND_DISPLAY is set
//   [X] the Wayland program started in place of this one (exec): same process, same program
//       folder, so the same Data.ini and LogFile.log
//   [ ] a Wayland program missing beside this one: reported; the meter runs on X11 unless
//       Wayland was forced
#pragma once

#include <optional>

namespace dialmeter::linux_host {

// Hands the process over to the Wayland meter when that is the choice. Gives nothing when the
// X11 meter is to run, and an exit code when the forced Wayland meter cannot be started.
std::optional<int> hand_over_to_wayland(char** argv);

// True when the compositor at WAYLAND_DISPLAY lists layer-shell among its globals.
bool compositor_offers_layer_shell();

}  // namespace dialmeter::linux_host

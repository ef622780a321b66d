// MsgBox on X11: the question drawn by the meter (picture/question_picture.h, the Wayland host's
// picture too) in an X window of its own, centred on the screen.
//   [X] button sets 0 to 5 (OK; OK, Cancel; Abort, Retry, Ignore; Yes, No, Cancel; Yes, No;
//       Retry, Cancel) with the captions of Russian Windows ("Да", "Нет", ...), answer codes
//       1 to 7 as MsgBox gives them; keys and the pointer as picture/question_choice.h has them
//   [X] under an X window manager: override-redirect, like the meter, so that it is seen over a
//       focused fullscreen window whatever the window manager, kept above the managed windows,
//       taking the keyboard itself when shown and when clicked, and giving it back after
//   [X] on XWayland (a Wayland compositor without layer-shell: GNOME's mutter): a dialog the
//       window manager manages, transient for the program, kept above, with the time of the
//       double-click as its user time and asked to be active: the compositor gives the seat's
//       keyboard only to windows it manages (focus moved by the client stays inside XWayland)
//   [X] the meter's timers go on ticking while it waits; a request to close the meter (or the
//       window manager's close of the box) ends the wait with the Escape answer
//   [ ] icons (16, 32, 48, 64) and the other flags: not drawn; the meter asks with none
//   [ ] a prompt wider than the screen: not wrapped
#pragma once

#include <X11/X.h>

#include <string_view>

namespace dialmeter::linux_host {

// `user_time`: the X server's time of the event that asks (the double-click), CurrentTime for
// none.
int ask_question(std::string_view prompt, int buttons, std::string_view title, Time user_time);

// True when the X server is XWayland (its outputs are XWAYLAND0 and on).
bool on_xwayland();

}  // namespace dialmeter::linux_host

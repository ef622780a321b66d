// MsgBox on a layer-shell compositor: the question as an overlay surface of its own, drawn by
// the meter (picture/question_picture.h), centred on the output, with the keyboard to itself
// while it waits. A new toplevel is not seen over a fullscreen window (sway gives it neither
// the top nor the keyboard); the overlay layer is, and so are its keys.
//   [X] button sets 0 to 5 with Russian captions, answer codes as MsgBox gives them; the default
//       button (bits 8 and 9) has the focus
//   [X] keys by their symbols through the keymap the compositor sends (input.h): Enter and Space
//       answer with the focused button, Escape with Cancel where there is one, else the last
//       button; Tab, Right and Down move the focus on, Shift+Tab, Left and Up back, round the row
//   [X] the pointer: a button pressed and released on it answers
//   [X] the meter's timers tick on while it waits (the host's loop runs); a way out ends the wait
//       with the Escape answer
//   [X] shown again when the compositor closes it (its output gone) while it waits
//   [ ] icons (bits 4 to 7): none is drawn
#pragma once

#include <functional>
#include <string_view>

namespace dialmeter::wayland {

class Compositor;

// `wait` runs one pass of the host's event loop.
int ask_question(Compositor& compositor, std::string_view prompt, int buttons,
                 std::string_view title, const std::function<void()>& wait);

}  // namespace dialmeter::wayland

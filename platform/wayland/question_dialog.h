// The question box as a modal GTK dialog: the prompt, the title and a row of buttons, no icon.
//   [X] a layer-shell surface on the overlay layer, centred, with the keyboard to itself while
//       it waits: seen and answered over a fullscreen window, which a new toplevel is not
//       (sway gives it neither the top nor the keyboard); its title drawn in its own title bar
//       (a layer surface has no frame), the window's title set as well
//   [X] the button sets 0 to 5 with Russian captions, the default button (bits 8 and 9) has
//       the focus, so Enter answers with it and Tab moves to the next
//   [X] Escape and the compositor's close answer Cancel where the set has it, else its last
//   [X] a nested loop on the same main context: the timers tick on while it waits; a way out
//       ends the wait with the Escape answer
//   [ ] icons (bits 4 to 7): none is drawn
#pragma once

#include <string_view>

namespace dialmeter::wayland {

int ask_question(std::string_view prompt, int buttons, std::string_view title);

}  // namespace dialmeter::wayland

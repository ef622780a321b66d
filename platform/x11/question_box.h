// MsgBox on FLTK: a modal window with the prompt and a row of buttons, centred on the screen.
//   [X] button sets 0 to 5 (OK; OK, Cancel; Abort, Retry, Ignore; Yes, No, Cancel; Yes, No;
//       Retry, Cancel) with the captions of Russian Windows ("Да", "Нет", ...), answer codes
//       1 to 7 as MsgBox gives them
//   [X] the default button (the first, or the second / third with 256 / 512) has the focus;
//       Enter answers with the focused button, Tab moves the focus
//   [X] closing the box or Escape answers Cancel where there is one, else the last button
//       (No for Yes, No)
//   [X] the meter's timers go on ticking while it waits; a request to close the meter ends the
//       wait with that same answer
//   [ ] icons (16, 32, 48, 64) and the other flags: not drawn; the meter asks with none
//   [ ] a prompt wider than the screen: not wrapped
#pragma once

#include <string_view>

namespace dialmeter::linux_host {

int ask_question(std::string_view prompt, int buttons, std::string_view title);

}  // namespace dialmeter::linux_host

// What a question box of our own shows for MsgBox's button set code, where the platform has no
// MessageBox: the buttons in order with the captions of Russian Windows, the default one, and
// the answer that Escape or closing the box gives.
#pragma once

#include <vector>

namespace dialmeter {

struct MsgBoxButton {
    const char* caption;  // UTF-8
    int answer;           // vbOK ... vbNo
};

struct MsgBoxLayout {
    std::vector<MsgBoxButton> buttons;
    // The first button, or the second or third with 256 or 512 in the code.
    int default_index = 0;
    // Cancel where there is one, else the last button (No for Yes, No).
    int escape_answer = 0;
};

// Button sets 0 to 5 (OK; OK, Cancel; Abort, Retry, Ignore; Yes, No, Cancel; Yes, No; Retry,
// Cancel); another set shows OK alone.
MsgBoxLayout msgbox_layout(int buttons);

}  // namespace dialmeter

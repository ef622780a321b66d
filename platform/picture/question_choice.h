// What the question's keys and pointer do, on every Linux host that draws its own question: the
// focus among the buttons and the answer, as Windows' question box has them.
//   [X] the default button has the focus at first
//   [X] Enter and Space answer with the focused button, Escape (and a close) with Cancel where
//       there is one, else the last button
//   [X] Tab, Right and Down move the focus on, Shift+Tab (ISO_Left_Tab), Left and Up back,
//       round the row
//   [X] a button pressed and released under the pointer answers; pressed, it takes the focus
//   [ ] keys by their X11 key symbols (xkbcommon's are the same numbers); others do nothing
#pragma once

#include <cstdint>

#include "host/message_box.h"

namespace dialmeter::picture {

class QuestionChoice {
  public:
    explicit QuestionChoice(const MsgBoxLayout& layout)
        : layout_(layout), focused_(layout.default_index) {}

    int focused() const { return focused_; }
    // The answer code once given, else 0.
    int answer() const { return answer_; }

    // True when the focus moved (the picture is to be painted again).
    bool key(std::uint32_t keysym, bool shift);
    bool press(int button);  // -1: none under the pointer
    void release(int button);
    void escape() { answer_ = layout_.escape_answer; }

  private:
    bool focus(int button);

    MsgBoxLayout layout_;
    int focused_ = 0;
    int pressed_ = -1;
    int answer_ = 0;
};

}  // namespace dialmeter::picture

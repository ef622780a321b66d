#include "platform/picture/question_choice.h"

namespace dialmeter::picture {

namespace {
// X11 key symbols (X11/keysymdef.h; xkbcommon's are the same).
constexpr std::uint32_t kSpace = 0x0020;
constexpr std::uint32_t kIsoLeftTab = 0xfe20;
constexpr std::uint32_t kIsoEnter = 0xfe34;
constexpr std::uint32_t kTab = 0xff09;
constexpr std::uint32_t kReturn = 0xff0d;
constexpr std::uint32_t kEscape = 0xff1b;
constexpr std::uint32_t kLeft = 0xff51;
constexpr std::uint32_t kUp = 0xff52;
constexpr std::uint32_t kRight = 0xff53;
constexpr std::uint32_t kDown = 0xff54;
constexpr std::uint32_t kKpSpace = 0xff80;
constexpr std::uint32_t kKpEnter = 0xff8d;
}  // namespace

bool QuestionChoice::focus(int button) {
    if (button == focused_) {
        return false;
    }
    focused_ = button;
    return true;
}

bool QuestionChoice::key(std::uint32_t keysym, bool shift) {
    const int count = static_cast<int>(layout_.buttons.size());
    switch (keysym) {
        case kReturn:
        case kKpEnter:
        case kIsoEnter:
        case kSpace:
        case kKpSpace:
            answer_ = layout_.buttons[static_cast<std::size_t>(focused_)].answer;
            return false;
        case kEscape:
            escape();
            return false;
        case kTab:
            return focus(shift ? (focused_ + count - 1) % count : (focused_ + 1) % count);
        case kRight:
        case kDown:
            return focus((focused_ + 1) % count);
        case kIsoLeftTab:
        case kLeft:
        case kUp:
            return focus((focused_ + count - 1) % count);
        default:
            return false;
    }
}

bool QuestionChoice::press(int button) {
    pressed_ = button;
    return button >= 0 && focus(button);
}

void QuestionChoice::release(int button) {
    if (pressed_ >= 0 && button == pressed_) {
        answer_ = layout_.buttons[static_cast<std::size_t>(button)].answer;
    }
    pressed_ = -1;
}

}  // namespace dialmeter::picture

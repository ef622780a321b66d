#include "host/message_box.h"

#include <algorithm>

#include "host/host.h"

namespace dialmeter {

namespace {

std::vector<MsgBoxButton> buttons_of(int set) {
    switch (set) {
        case vbOKCancel:
            return {{"ОК", vbOK}, {"Отмена", vbCancel}};
        case vbAbortRetryIgnore:
            return {{"Прервать", vbAbort}, {"Повтор", vbRetry}, {"Пропустить", vbIgnore}};
        case vbYesNoCancel:
            return {{"Да", vbYes}, {"Нет", vbNo}, {"Отмена", vbCancel}};
        case vbYesNo:
            return {{"Да", vbYes}, {"Нет", vbNo}};
        case vbRetryCancel:
            return {{"Повтор", vbRetry}, {"Отмена", vbCancel}};
        default:
            return {{"ОК", vbOK}};
    }
}

}  // namespace

MsgBoxLayout msgbox_layout(int buttons) {
    MsgBoxLayout layout;
    layout.buttons = buttons_of(buttons & 0x0F);
    const int count = static_cast<int>(layout.buttons.size());
    layout.default_index = std::min((buttons >> 8) & 0x03, count - 1);
    layout.escape_answer = layout.buttons.back().answer;
    for (const MsgBoxButton& button : layout.buttons) {
        if (button.answer == vbCancel) {
            layout.escape_answer = vbCancel;
        }
    }
    return layout;
}

}  // namespace dialmeter

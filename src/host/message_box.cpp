#include "host/message_box.h"

#include <algorithm>

#include "host/host.h"
#include "text/translation.h"

namespace dialmeter {

namespace {

std::vector<MsgBoxButton> buttons_of(int set) {
    switch (set) {
        case vbOKCancel:
            return {{tr("ОК"), vbOK}, {tr("Отмена"), vbCancel}};
        case vbAbortRetryIgnore:
            return {
                {tr("Прервать"), vbAbort}, {tr("Повтор"), vbRetry}, {tr("Пропустить"), vbIgnore}};
        case vbYesNoCancel:
            return {{tr("Да"), vbYes}, {tr("Нет"), vbNo}, {tr("Отмена"), vbCancel}};
        case vbYesNo:
            return {{tr("Да"), vbYes}, {tr("Нет"), vbNo}};
        case vbRetryCancel:
            return {{tr("Повтор"), vbRetry}, {tr("Отмена"), vbCancel}};
        default:
            return {{tr("ОК"), vbOK}};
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

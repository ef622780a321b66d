#include "host/message_box.h"

#include <gtest/gtest.h>

#include <string>

#include "host/host.h"

namespace dialmeter {
namespace {

// Each button set as "caption=answer ...", its default and the answer of Escape.
std::string shown(const MsgBoxLayout& layout) {
    std::string text;
    for (const MsgBoxButton& button : layout.buttons) {
        text += std::string(button.caption) + "=" + std::to_string(button.answer) + " ";
    }
    return text + "default " + std::to_string(layout.default_index) + " escape " +
           std::to_string(layout.escape_answer);
}

TEST(msgbox_layout, button_sets_defaults_and_escape) {
    struct Row {
        int buttons;
        const char* expected;
    };
    const Row rows[] = {
        {vbOKOnly, "ОК=1 default 0 escape 1"},
        {vbOKCancel, "ОК=1 Отмена=2 default 0 escape 2"},
        {vbAbortRetryIgnore, "Прервать=3 Повтор=4 Пропустить=5 default 0 escape 5"},
        {vbYesNoCancel, "Да=6 Нет=7 Отмена=2 default 0 escape 2"},
        // The meter's question: Yes the default, Escape or a close answers No.
        {vbYesNo, "Да=6 Нет=7 default 0 escape 7"},
        {vbRetryCancel, "Повтор=4 Отмена=2 default 0 escape 2"},
        // The second and third button as default (256, 512), never past the last.
        {vbYesNo | 256, "Да=6 Нет=7 default 1 escape 7"},
        {vbYesNoCancel | 512, "Да=6 Нет=7 Отмена=2 default 2 escape 2"},
        {vbYesNo | 512, "Да=6 Нет=7 default 1 escape 7"},
        // An icon (16 ... 64) changes no button; an unknown set shows OK.
        {vbYesNo | 32, "Да=6 Нет=7 default 0 escape 7"},
        {9, "ОК=1 default 0 escape 1"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(shown(msgbox_layout(row.buttons)), row.expected) << "buttons " << row.buttons;
    }
}

}  // namespace
}  // namespace dialmeter

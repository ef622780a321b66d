#include "question_overlay.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <memory>
#include <string>

#include "close_requests.h"
#include "host/message_box.h"
#include "input.h"
#include "layer_surface.h"
#include "question_picture.h"

namespace dialmeter::wayland {

namespace {

class Question final : public InputTarget {
  public:
    Question(Compositor& compositor, std::string_view prompt, int buttons, std::string_view title)
        : prompt_(prompt), title_(title), layout_(msgbox_layout(buttons)) {
        focused_ = layout_.default_index;
        picture_ = std::make_unique<picture::QuestionPicture>(prompt_, title_, layout_, 1);
        LayerSurface::Settings settings;
        settings.name_space = "dialmeter-question";
        settings.keyboard = true;
        settings.width = picture_->width();
        settings.height = picture_->height();
        surface_ = std::make_unique<LayerSurface>(
            compositor, settings, this,
            [this](const picture::Pixels& pixels, int scale) { paint(pixels, scale); });
    }

    int ask(const std::function<void()>& wait) {
        surface_->show();
        while (answer_ == 0 && !linux_host::close_requested()) {
            wait();
            if (surface_->closed()) {
                surface_->show();
            }
        }
        surface_->hide();
        return answer_ != 0 ? answer_ : layout_.escape_answer;
    }

    void key(xkb_keysym_t sym) override {
        const int count = static_cast<int>(layout_.buttons.size());
        switch (sym) {
            case XKB_KEY_Return:
            case XKB_KEY_KP_Enter:
            case XKB_KEY_ISO_Enter:
            case XKB_KEY_space:
            case XKB_KEY_KP_Space:
                answer_ = layout_.buttons[static_cast<std::size_t>(focused_)].answer;
                break;
            case XKB_KEY_Escape:
                answer_ = layout_.escape_answer;
                break;
            case XKB_KEY_Tab:
            case XKB_KEY_Right:
            case XKB_KEY_Down:
                focus((focused_ + 1) % count);
                break;
            case XKB_KEY_ISO_Left_Tab:
            case XKB_KEY_Left:
            case XKB_KEY_Up:
                focus((focused_ + count - 1) % count);
                break;
            default:
                break;
        }
    }

    void pointer_at(double x, double y) override {
        x_ = static_cast<int>(x);
        y_ = static_cast<int>(y);
    }

    void pointer_button(std::uint32_t, std::uint32_t button, bool pressed) override {
        if (button != BTN_LEFT) {
            return;
        }
        const int under = picture_->button_at(x_, y_);
        if (pressed) {
            pressed_ = under;
            if (under >= 0) {
                focus(under);
            }
        } else if (pressed_ >= 0 && under == pressed_) {
            answer_ = layout_.buttons[static_cast<std::size_t>(under)].answer;
        }
    }

  private:
    void focus(int index) {
        if (index != focused_) {
            focused_ = index;
            surface_->redraw();
        }
    }

    void paint(const picture::Pixels& pixels, int scale) {
        if (picture_->scale() != scale) {
            picture_ = std::make_unique<picture::QuestionPicture>(prompt_, title_, layout_, scale);
        }
        picture_->paint(focused_, pixels);
    }

    std::string prompt_;
    std::string title_;
    MsgBoxLayout layout_;
    std::unique_ptr<picture::QuestionPicture> picture_;
    std::unique_ptr<LayerSurface> surface_;
    int focused_ = 0;
    int pressed_ = -1;
    int answer_ = 0;
    int x_ = -1;
    int y_ = -1;
};

}  // namespace

int ask_question(Compositor& compositor, std::string_view prompt, int buttons,
                 std::string_view title, const std::function<void()>& wait) {
    Question question(compositor, prompt, buttons, title);
    return question.ask(wait);
}

}  // namespace dialmeter::wayland

/*
 * Asks a question on a surface of its own and blocks until it is settled. ask_question keeps a
 * Question on the stack for the whole wait; ask shows its surface and keeps calling the host's
 * loop, which delivers the keys and clicks to choice_. A change there asks for a redraw, which
 * comes back through paint. The wait ends with a nonzero answer or a close request.
 */
#include "platform/wayland/question_overlay.h"

#include <linux/input-event-codes.h>

#include <memory>
#include <string>

#include "host/message_box.h"
#include "platform/linux/close_requests.h"
#include "platform/picture/question_choice.h"
#include "platform/picture/question_picture.h"
#include "platform/wayland/input.h"
#include "platform/wayland/layer_surface.h"

namespace dialmeter::wayland {

namespace {

class Question final : public InputTarget {
  public:
    Question(Compositor& compositor, std::string_view prompt, int buttons, std::string_view title)
        : prompt_(prompt), title_(title), layout_(msgbox_layout(buttons)), choice_(layout_) {
        // Drawn at scale 1 first, since the surface needs its width and height; paint builds
        // another picture when the output's scale differs.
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
        while (choice_.answer() == 0 && !linux_host::close_requested()) {
            wait();
            if (surface_->closed()) {
                surface_->show();
            }
        }
        surface_->hide();
        // An answer given in the same pass as a close request still counts; 0 means none was
        // given, and the Escape answer stands in.
        return choice_.answer() != 0 ? choice_.answer() : layout_.escape_answer;
    }

    void key(xkb_keysym_t sym) override {
        // The keymap gives Shift+Tab its own symbol.
        if (choice_.key(sym, false)) {
            surface_->redraw();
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
        if (!pressed) {
            // No redraw here: an answer set by the release ends the loop in ask as soon as wait
            // returns.
            choice_.release(under);
        } else if (choice_.press(under)) {
            surface_->redraw();
        }
    }

  private:
    void paint(const picture::Pixels& pixels, int scale) {
        if (picture_->scale() != scale) {
            picture_ = std::make_unique<picture::QuestionPicture>(prompt_, title_, layout_, scale);
        }
        picture_->paint(choice_.focused(), pixels);
    }

    std::string prompt_;
    std::string title_;
    MsgBoxLayout layout_;
    std::unique_ptr<picture::QuestionPicture> picture_;
    std::unique_ptr<LayerSurface> surface_;
    picture::QuestionChoice choice_;
    // Left of and above the picture until the pointer is first reported, so that no press is taken
    // for one at 0, 0.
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

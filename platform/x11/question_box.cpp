#include "question_box.h"

#define FL_INTERNALS  // fl_xid
#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/message_box.h"
#include "start_up_memory.h"
#include "ways_out.h"
#include "x11_window.h"

namespace dialmeter::linux_host {

namespace {

// FLTK reads "@" in a label as the start of a symbol's name; "@@" is a plain "@".
std::string plain(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '@') {
            out += '@';
        }
    }
    return out;
}

struct Waiting {
    int answer = 0;
    int escape_answer = 0;
};

// A button that gives its answer. (FLTK keeps a widget's argument and its callback's data in
// one field, so the answer cannot be the argument.)
class AnswerButton final : public Fl_Button {
  public:
    AnswerButton(int x, int y, int w, int h, int answer, Waiting& waiting)
        : Fl_Button(x, y, w, h), answer_(answer), waiting_(waiting) {
        callback([](Fl_Widget* button, void*) {
            auto* self = static_cast<AnswerButton*>(button);
            self->waiting_.answer = self->answer_;
        });
    }

    // As on Windows, Enter answers with the button that has the focus; the default button
    // also takes it as its shortcut, for when no button has the focus.
    int handle(int event) override {
        if (event == FL_KEYBOARD && Fl::focus() == this &&
            (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
            do_callback();
            return 1;
        }
        return Fl_Button::handle(event);
    }

  private:
    int answer_;
    Waiting& waiting_;
};

// The box: override-redirect, like the meter, so that it is seen over a focused fullscreen
// window whatever the window manager; no window manager gives it the keyboard, so it takes it
// itself when it is shown and when it is clicked.
class QuestionWindow final : public Fl_Window {
  public:
    using Fl_Window::Fl_Window;

    int handle(int event) override {
        if (event == FL_PUSH) {
            take_keyboard();
        }
        return Fl_Window::handle(event);
    }

    void take_keyboard() {
        XSetInputFocus(fl_display, fl_xid(this), RevertToPointerRoot, CurrentTime);
        XFlush(fl_display);
    }
};

// The window that had the keyboard before the question, given it back after.
class KeyboardOwner {
  public:
    KeyboardOwner() {
        int revert = 0;
        XGetInputFocus(fl_display, &focus_, &revert);
    }
    ~KeyboardOwner() {
        if (display_lost() || focus_ == None || focus_ == PointerRoot) {
            return;
        }
        // It may have gone meanwhile: asked only while it is shown, and any error is caught.
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(fl_display, focus_, &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            XSetInputFocus(fl_display, focus_, RevertToPointerRoot, CurrentTime);
        }
        XSync(fl_display, False);
        XSetErrorHandler(previous);
    }
    KeyboardOwner(const KeyboardOwner&) = delete;
    KeyboardOwner& operator=(const KeyboardOwner&) = delete;

  private:
    Window focus_ = None;
};

// The window manager's close and Escape.
void answer_escape(Fl_Widget*, void* waiting) {
    auto* w = static_cast<Waiting*>(waiting);
    w->answer = w->escape_answer;
}

constexpr int kMargin = 14;
constexpr int kGap = 8;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 26;
// The title, drawn by the box itself: no window manager frames it.
constexpr int kTitleHeight = 22;
constexpr Fl_Fontsize kTextSize = 14;

}  // namespace

int ask_question(std::string_view prompt, int buttons, std::string_view title) {
    const x11::FontMatching fonts;  // for the box's fonts
    const MsgBoxLayout layout = msgbox_layout(buttons);
    const std::vector<MsgBoxButton>& row = layout.buttons;
    const int count = static_cast<int>(row.size());
    const int default_index = layout.default_index;
    Waiting waiting;
    waiting.escape_answer = layout.escape_answer;

    const std::string text = plain(prompt);
    fl_font(FL_HELVETICA, kTextSize);
    int text_w = 0;
    int text_h = 0;
    fl_measure(text.c_str(), text_w, text_h);
    const int row_w = count * kButtonWidth + (count - 1) * kGap;
    const int w = std::max(text_w, row_w) + 2 * kMargin;
    const int h = kTitleHeight + kMargin + text_h + 2 * kGap + kButtonHeight + kMargin;

    const std::string title_text(title);
    auto box = std::make_unique<QuestionWindow>((Fl::w() - w) / 2, (Fl::h() - h) / 2, w, h);
    box->copy_label(title_text.c_str());
    box->xclass("dialmeter");
    box->set_modal();
    box->set_override();
    box->box(FL_UP_BOX);
    auto* caption = new Fl_Box(2, 2, w - 4, kTitleHeight - 2);
    caption->box(FL_FLAT_BOX);
    caption->color(fl_rgb_color(0, 0, 128));
    caption->labelcolor(FL_WHITE);
    caption->labelfont(FL_HELVETICA_BOLD);
    caption->labelsize(kTextSize - 1);
    caption->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    caption->copy_label((" " + plain(title_text)).c_str());
    auto* message = new Fl_Box(kMargin, kTitleHeight + kMargin, text_w, text_h);
    message->copy_label(text.c_str());
    message->labelsize(kTextSize);
    message->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE);
    int x = (w - row_w) / 2;
    Fl_Button* default_button = nullptr;
    for (int i = 0; i < count; ++i) {
        auto* button = new AnswerButton(x, h - kMargin - kButtonHeight, kButtonWidth, kButtonHeight,
                                        row[i].answer, waiting);
        button->copy_label(row[i].caption);
        if (i == default_index) {
            button->shortcut(FL_Enter);
            default_button = button;
        }
        x += kButtonWidth + kGap;
    }
    box->end();
    box->callback(&answer_escape, &waiting);
    box->size_range(w, h, w, h);

    KeyboardOwner keyboard_owner;
    box->show();
    const Window xid = fl_xid(box.get());
    x11::set_title(xid, title_text);
    x11::keep_above(xid);
    box->take_keyboard();
    if (default_button != nullptr) {
        default_button->take_focus();
    }
    while (waiting.answer == 0 && box->shown() && !close_requested()) {
        Fl::wait(1e20);
    }
    x11::forget(xid);
    box->hide();
    return waiting.answer != 0 ? waiting.answer : waiting.escape_answer;
}

}  // namespace dialmeter::linux_host

// The question box as a picture, the same for every Linux host that draws its own: a title bar
// with the title, the prompt, and the row of buttons, the one with the focus marked, in the
// colours of Windows' classic question box.
//   [X] laid out once for a prompt, a title and a button set (host/message_box.h), in logical
//       pixels; painted at a whole scale (the output's) in device pixels
//   [X] the prompt's lines as given ("\n"), each left aligned; the buttons centred below
//   [X] which button lies under a point, for the pointer
//   [ ] icons: none drawn (the meter asks with none)
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/message_box.h"
#include "platform/picture/label_picture.h"
#include "platform/picture/text_face.h"

namespace dialmeter::picture {

class QuestionPicture {
  public:
    // Fonts are matched here, at the scale's size.
    QuestionPicture(std::string_view prompt, std::string_view title, const MsgBoxLayout& layout,
                    int scale);

    int scale() const { return scale_; }
    // Logical pixels.
    int width() const { return width_; }
    int height() const { return height_; }
    const MsgBoxLayout& layout() const { return layout_; }

    // Opaque, width() x height() times the scale, with the button `focused` marked.
    void paint(int focused, const Pixels& out);
    // The button under (x, y) in logical pixels, or -1.
    int button_at(int x, int y) const;

  private:
    struct Box {
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
    };
    Box button_box(int index) const;

    std::string prompt_;
    std::string title_;
    MsgBoxLayout layout_;
    int scale_ = 1;
    std::unique_ptr<TextFace> text_font_;
    std::unique_ptr<TextFace> title_font_;
    int width_ = 0;
    int height_ = 0;
    int text_top_ = 0;
    int line_height_ = 0;
    int buttons_top_ = 0;
};

}  // namespace dialmeter::picture

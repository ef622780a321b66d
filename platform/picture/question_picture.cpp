#include "platform/picture/question_picture.h"

#include <algorithm>
#include <vector>

#include "platform/picture/blend.h"

namespace dialmeter::picture {

namespace {

constexpr int kMargin = 14;
constexpr int kGap = 8;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 26;
constexpr int kTitleHeight = 22;
constexpr int kTextPixels = 14;
constexpr int kTitlePixels = 13;

constexpr Rgb kFace = {192, 192, 192};
constexpr Rgb kLight = {255, 255, 255};
constexpr Rgb kShadow = {128, 128, 128};
constexpr Rgb kDark = {0, 0, 0};
constexpr Rgb kTitleBar = {0, 0, 128};

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return lines;
        }
        start = end + 1;
    }
}

class Canvas {
  public:
    Canvas(const Pixels& out, int scale) : out_(out), scale_(scale) {}

    // Logical pixels.
    void fill(int x, int y, int w, int h, Rgb rgb) {
        const std::uint32_t pixel = premultiplied(rgb, 255);
        for (int row = std::max(0, y * scale_); row < std::min(out_.height, (y + h) * scale_);
             ++row) {
            std::uint32_t* line = row_of(row);
            for (int column = std::max(0, x * scale_);
                 column < std::min(out_.width, (x + w) * scale_); ++column) {
                line[column] = pixel;
            }
        }
    }

    // A raised (or, pressed, sunken) frame one logical pixel wide of each colour.
    void bevel(int x, int y, int w, int h, Rgb outer_light, Rgb inner_light, Rgb inner_dark,
               Rgb outer_dark) {
        fill(x, y, w, 1, outer_light);
        fill(x, y, 1, h, outer_light);
        fill(x + 1, y + 1, w - 2, 1, inner_light);
        fill(x + 1, y + 1, 1, h - 2, inner_light);
        fill(x + 1, y + h - 2, w - 2, 1, inner_dark);
        fill(x + w - 2, y + 1, 1, h - 2, inner_dark);
        fill(x, y + h - 1, w, 1, outer_dark);
        fill(x + w - 1, y, 1, h, outer_dark);
    }

    // `text` with its baseline's start at (x, baseline) in logical pixels, cut off at the
    // right edge `right`, over what is there (opaque).
    void text(TextFace& font, std::string_view text, int x, int baseline, int right, Rgb rgb) {
        const int left = x * scale_;
        const int top = baseline * scale_ - font.ascent();
        Coverage coverage(std::min(right * scale_, out_.width) - left,
                          font.ascent() + font.descent());
        if (coverage.width <= 0 || coverage.height <= 0) {
            return;
        }
        font.draw(text, 0, font.ascent(), coverage);
        for (int row = std::max(0, -top); row < coverage.height && top + row < out_.height; ++row) {
            std::uint32_t* line = row_of(top + row);
            for (int column = 0; column < coverage.width; ++column) {
                const std::uint8_t covered = coverage.at(column, row);
                if (covered != 0) {
                    const std::uint32_t below = line[left + column];
                    const Rgb base = {static_cast<std::uint8_t>(below >> 16),
                                      static_cast<std::uint8_t>(below >> 8),
                                      static_cast<std::uint8_t>(below)};
                    line[left + column] = premultiplied(over(base, rgb, covered), 255);
                }
            }
        }
    }

  private:
    std::uint32_t* row_of(int y) {
        return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(out_.data) +
                                                static_cast<std::ptrdiff_t>(y) * out_.stride);
    }

    Pixels out_;
    int scale_;
};

}  // namespace

QuestionPicture::QuestionPicture(std::string_view prompt, std::string_view title,
                                 const MsgBoxLayout& layout, int scale)
    : prompt_(prompt), title_(title), layout_(layout), scale_(std::max(1, scale)) {
    text_font_ = std::make_unique<TextFace>(
        FaceRequest{"sans", Slant::Roman, Weight::Medium, kTextPixels * scale_});
    title_font_ = std::make_unique<TextFace>(
        FaceRequest{"sans", Slant::Roman, Weight::Bold, kTitlePixels * scale_});
    // Logical sizes from the device ones, rounded up.
    auto logical = [this](int device) { return (device + scale_ - 1) / scale_; };
    line_height_ = logical(text_font_->ascent() + text_font_->descent());
    int text_width = 0;
    const std::vector<std::string_view> lines = lines_of(prompt_);
    for (std::string_view line : lines) {
        text_width = std::max(text_width, logical(text_font_->advance(line)));
    }
    const int count = static_cast<int>(layout_.buttons.size());
    const int row_width = count * kButtonWidth + (count - 1) * kGap;
    width_ = std::max(text_width, row_width) + 2 * kMargin;
    text_top_ = kTitleHeight + kMargin;
    buttons_top_ = text_top_ + line_height_ * static_cast<int>(lines.size()) + 2 * kGap;
    height_ = buttons_top_ + kButtonHeight + kMargin;
}

QuestionPicture::Box QuestionPicture::button_box(int index) const {
    const int count = static_cast<int>(layout_.buttons.size());
    const int row_width = count * kButtonWidth + (count - 1) * kGap;
    return {(width_ - row_width) / 2 + index * (kButtonWidth + kGap), buttons_top_, kButtonWidth,
            kButtonHeight};
}

int QuestionPicture::button_at(int x, int y) const {
    for (int i = 0; i < static_cast<int>(layout_.buttons.size()); ++i) {
        const Box b = button_box(i);
        if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) {
            return i;
        }
    }
    return -1;
}

void QuestionPicture::paint(int focused, const Pixels& out) {
    Canvas canvas(out, scale_);
    canvas.fill(0, 0, width_, height_, kFace);
    canvas.bevel(0, 0, width_, height_, kFace, kLight, kShadow, kDark);
    // The title bar: no window manager frames the box.
    canvas.fill(2, 2, width_ - 4, kTitleHeight - 2, kTitleBar);
    const int title_baseline =
        2 + (kTitleHeight - 2 + (title_font_->ascent() - title_font_->descent()) / scale_) / 2;
    canvas.text(*title_font_, title_, 8, title_baseline, width_ - 4, kLight);
    int baseline = text_top_ + text_font_->ascent() / scale_;
    for (std::string_view line : lines_of(prompt_)) {
        canvas.text(*text_font_, line, kMargin, baseline, width_ - kMargin, kDark);
        baseline += line_height_;
    }
    for (int i = 0; i < static_cast<int>(layout_.buttons.size()); ++i) {
        Box b = button_box(i);
        if (i == focused) {
            // The default button's black frame, as Windows marks the one Enter presses.
            canvas.fill(b.x, b.y, b.w, b.h, kDark);
            b = {b.x + 1, b.y + 1, b.w - 2, b.h - 2};
        }
        canvas.fill(b.x, b.y, b.w, b.h, kFace);
        canvas.bevel(b.x, b.y, b.w, b.h, kLight, kFace, kShadow, kDark);
        const char* caption = layout_.buttons[static_cast<std::size_t>(i)].caption;
        const int caption_width = (text_font_->advance(caption) + scale_ - 1) / scale_;
        const int caption_baseline =
            b.y + (b.h + (text_font_->ascent() - text_font_->descent()) / scale_) / 2;
        canvas.text(*text_font_, caption, b.x + (b.w - caption_width) / 2, caption_baseline,
                    b.x + b.w - 2, kDark);
        if (i == focused) {
            // The focus: a dotted frame inside the button.
            for (int x = b.x + 4; x < b.x + b.w - 4; x += 2) {
                canvas.fill(x, b.y + 4, 1, 1, kDark);
                canvas.fill(x, b.y + b.h - 5, 1, 1, kDark);
            }
            for (int y = b.y + 4; y < b.y + b.h - 4; y += 2) {
                canvas.fill(b.x + 4, y, 1, 1, kDark);
                canvas.fill(b.x + b.w - 5, y, 1, 1, kDark);
            }
        }
    }
}

}  // namespace dialmeter::picture

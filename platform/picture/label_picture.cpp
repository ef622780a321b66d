#include "platform/picture/label_picture.h"

#include <algorithm>
#include <array>

#include "platform/picture/blend.h"

namespace dialmeter::picture {

void paint_label(TextFace* font, std::string_view text, const LabelLook& look, std::uint8_t alpha,
                 const Pixels& out) {
    // The label as the toolkit draws it into its window (the text over the face through its
    // coverage), then the whole at the window's alpha: each coverage's pixel worked out once.
    std::array<std::uint32_t, 256> shade;
    for (unsigned coverage = 0; coverage < shade.size(); ++coverage) {
        shade[coverage] =
            premultiplied(over(look.face, look.text, static_cast<std::uint8_t>(coverage)), alpha);
    }
    Coverage coverage(std::min(out.width, look.box_width), std::min(out.height, look.box_height));
    if (font != nullptr && !text.empty()) {
        font->draw(text, 0, font->ascent(), coverage);
    }
    for (int y = 0; y < out.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(out.data) +
                                                     static_cast<std::ptrdiff_t>(y) * out.stride);
        for (int x = 0; x < out.width; ++x) {
            row[x] = shade[x < coverage.width && y < coverage.height ? coverage.at(x, y) : 0];
        }
    }
}

}  // namespace dialmeter::picture

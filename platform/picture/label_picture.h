// The meter's label as a picture, the same for every Linux host: the label's face, the figure
// in the label's font from the top-left corner, cut off at the box, in the text colour or the
// warning colour, and the window's opacity laid on. The X11 host shows it on its window, the
// Wayland host in its buffers.
//   [X] premultiplied ARGB (the X server's ARGB visual and Wayland's ARGB8888 take it so)
//   [X] blended as the X server blends the toolkit's drawing: the text over the face through
//       its coverage, then the whole at alpha/255, each by pixman's rounding (blend.h)
//   [X] the box (the label's, in pixels) may reach past the picture: cut off there
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/picture/text_face.h"

namespace dialmeter::picture {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// A COLORREF (0x00BBGGRR) as red, green and blue.
constexpr Rgb of_colorref(std::uint32_t colour) {
    return {static_cast<std::uint8_t>(colour & 0xFF),
            static_cast<std::uint8_t>((colour >> 8) & 0xFF),
            static_cast<std::uint8_t>((colour >> 16) & 0xFF)};
}

// Rows of 32-bit pixels, `stride` bytes apart.
struct Pixels {
    std::uint32_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

struct LabelLook {
    Rgb face;
    Rgb text;
    int box_width = 0;  // the label's box, from the picture's top-left corner
    int box_height = 0;
};

// Paints the label with `text` in `font` into `out` at alpha/255; without a font (none opened
// yet for an empty label) no text.
void paint_label(TextFace* font, std::string_view text, const LabelLook& look, std::uint8_t alpha,
                 const Pixels& out);

}  // namespace dialmeter::picture

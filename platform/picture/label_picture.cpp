#include "label_picture.h"

#include <pixman.h>

#include <algorithm>
#include <vector>

namespace dialmeter::picture {

namespace {

pixman_color_t colour(const Rgb& rgb, std::uint8_t alpha = 255) {
    // 8 bits to 16 as X11 colours are given: each byte twice.
    return {static_cast<std::uint16_t>(rgb.r * 0x101), static_cast<std::uint16_t>(rgb.g * 0x101),
            static_cast<std::uint16_t>(rgb.b * 0x101), static_cast<std::uint16_t>(alpha * 0x101)};
}

}  // namespace

void paint_label(TextFace* font, std::string_view text, const LabelLook& look, std::uint8_t alpha,
                 const Pixels& out) {
    const int width = out.width;
    const int height = out.height;
    // The opaque label first, as the toolkit draws it into its window.
    std::vector<std::uint32_t> opaque(
        static_cast<std::size_t>(width) * height,
        0xFF000000u | (look.face.r << 16) | (look.face.g << 8) | look.face.b);
    pixman_image_t* label =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, opaque.data(), width * 4);
    if (font != nullptr && !text.empty()) {
        Coverage coverage(std::min(width, look.box_width), std::min(height, look.box_height));
        font->draw(text, 0, font->ascent(), coverage);
        pixman_image_t* mask = pixman_image_create_bits(
            PIXMAN_a8, coverage.width, coverage.height,
            reinterpret_cast<std::uint32_t*>(coverage.bytes.data()), coverage.stride);
        const pixman_color_t ink = colour(look.text);
        pixman_image_t* source = pixman_image_create_solid_fill(&ink);
        pixman_image_composite32(PIXMAN_OP_OVER, source, mask, label, 0, 0, 0, 0, 0, 0,
                                 coverage.width, coverage.height);
        pixman_image_unref(source);
        pixman_image_unref(mask);
    }
    // Then the whole at the window's alpha, premultiplied.
    pixman_image_t* target =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, out.data, out.stride);
    pixman_image_t* opacity = nullptr;
    if (alpha < 255) {
        const pixman_color_t a = colour({0, 0, 0}, alpha);
        opacity = pixman_image_create_solid_fill(&a);
    }
    pixman_image_composite32(PIXMAN_OP_SRC, label, opacity, target, 0, 0, 0, 0, 0, 0, width,
                             height);
    if (opacity != nullptr) {
        pixman_image_unref(opacity);
    }
    pixman_image_unref(target);
    pixman_image_unref(label);
}

}  // namespace dialmeter::picture

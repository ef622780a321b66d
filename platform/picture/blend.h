// The arithmetic of the X server's blending (pixman's, which Xvfb and the desktops' X servers
// use for XRender), done here so that a picture drawn by the meter has the X11 toolkit's pixels
// to the last bit without the library: mapping pixman costs the meter some 140 KiB of private
// memory (its relocated tables), more than all the rest of the picture.
#pragma once

#include <cstdint>

#include "platform/picture/label_picture.h"

namespace dialmeter::picture {

// a x b / 255, rounded as pixman rounds it.
constexpr std::uint8_t mul_un8(unsigned a, unsigned b) {
    const unsigned t = a * b + 0x80;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

// An opaque `ink` laid over an opaque `base` through `coverage` (XRender's Over with a solid
// source and an 8-bit mask).
constexpr Rgb over(Rgb base, Rgb ink, std::uint8_t coverage) {
    if (coverage == 0) {
        return base;
    }
    if (coverage == 255) {
        return ink;
    }
    const unsigned rest = 255u - coverage;
    auto channel = [&](std::uint8_t b, std::uint8_t i) {
        const unsigned sum = mul_un8(i, coverage) + mul_un8(b, rest);
        return static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
    };
    return {channel(base.r, ink.r), channel(base.g, ink.g), channel(base.b, ink.b)};
}

// An opaque colour as a premultiplied ARGB pixel at alpha/255 (XRender's Src through a solid
// mask of that alpha).
constexpr std::uint32_t premultiplied(Rgb rgb, std::uint8_t alpha) {
    if (alpha == 255) {
        return 0xFF000000u | (rgb.r << 16) | (rgb.g << 8) | rgb.b;
    }
    return (static_cast<std::uint32_t>(alpha) << 24) |
           (static_cast<std::uint32_t>(mul_un8(rgb.r, alpha)) << 16) |
           (static_cast<std::uint32_t>(mul_un8(rgb.g, alpha)) << 8) | mul_un8(rgb.b, alpha);
}

}  // namespace dialmeter::picture

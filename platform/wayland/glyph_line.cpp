#include "glyph_line.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace dialmeter::wayland {

namespace {

// Pango units to device pixels, whole ones outward.
int device_floor(int units, int scale) {
    return static_cast<int>(std::floor(static_cast<double>(units) * scale / PANGO_SCALE));
}
int device_ceil(int units, int scale) {
    return static_cast<int>(std::ceil(static_cast<double>(units) * scale / PANGO_SCALE));
}

template <typename Each>
void for_each_character(std::string_view text, Each each) {
    const char* end = text.data() + text.size();
    for (const char* c = text.data(); c < end;) {
        const char* next = g_utf8_find_next_char(c, end);
        if (next == nullptr) {
            next = end;
        }
        each(std::string(c, next));
        c = next;
    }
}

}  // namespace

GlyphLine::~GlyphLine() {
    if (layout_ != nullptr) {
        g_object_unref(layout_);
    }
}

const GlyphLine::Glyph& GlyphLine::glyph(const std::string& character) {
    auto found = glyphs_.find(character);
    if (found != glyphs_.end()) {
        return found->second;
    }
    if (layout_ == nullptr) {
        cairo_surface_t* none = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cairo_t* cr = cairo_create(none);
        layout_ = pango_cairo_create_layout(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(none);
        pango_layout_set_font_description(layout_, font_);
        pango_layout_set_single_paragraph_mode(layout_, TRUE);
    }
    pango_layout_set_text(layout_, character.data(), static_cast<int>(character.size()));
    PangoRectangle ink;
    PangoRectangle logical;
    pango_layout_get_extents(layout_, &ink, &logical);
    Glyph g;
    g.advance = logical.width;
    // The ink may reach past the advance (an italic's overhang) and before the origin.
    g.left = std::max(0, -device_floor(ink.x, scale_)) + 1;
    const int top = std::max(0, -device_floor(ink.y, scale_)) + 1;
    g.width = g.left +
              std::max(device_ceil(ink.x + ink.width, scale_), device_ceil(logical.width, scale_)) +
              1;
    g.height =
        top +
        std::max(device_ceil(ink.y + ink.height, scale_), device_ceil(logical.height, scale_)) + 1;
    g.ascent = device_ceil(pango_layout_get_baseline(layout_), scale_);
    g.baseline = top + g.ascent;

    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, g.width, g.height);
    cairo_surface_set_device_scale(mask, scale_, scale_);
    cairo_t* mask_cr = cairo_create(mask);
    cairo_move_to(mask_cr, static_cast<double>(g.left) / scale_, static_cast<double>(top) / scale_);
    pango_cairo_update_layout(mask_cr, layout_);
    pango_cairo_show_layout(mask_cr, layout_);
    cairo_destroy(mask_cr);
    cairo_surface_flush(mask);
    const unsigned char* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    g.coverage.resize(static_cast<std::size_t>(g.width) * g.height);
    for (int row = 0; row < g.height; ++row) {
        std::copy_n(data + row * stride, g.width, g.coverage.begin() + row * g.width);
    }
    cairo_surface_destroy(mask);
    return glyphs_.emplace(character, std::move(g)).first->second;
}

const std::vector<unsigned char>& GlyphLine::coverage(std::string_view text, int width, int height,
                                                      int scale) {
    // The pictures of a run: a figure's few characters, and whatever else the label is given.
    // Dropped only here, before the line takes pointers to them.
    if (scale != scale_ || glyphs_.size() >= 256) {
        glyphs_.clear();
        scale_ = scale;
        for_each_character(common_, [this](const std::string& c) { glyph(c); });
    }
    std::vector<const Glyph*> glyphs;
    int baseline = 0;
    for_each_character(text, [&](const std::string& c) {
        glyphs.push_back(&glyph(c));
        // The line's baseline below its top: the deepest of its fonts'.
        baseline = std::max(baseline, glyphs.back()->ascent);
    });

    const int line_width = width * scale;
    const int line_height = height * scale;
    line_.assign(static_cast<std::size_t>(line_width) * line_height, 0);
    int pen = 0;
    for (const Glyph* g : glyphs) {
        const int left = device_floor(pen, scale) - g->left;
        const int top = baseline - g->baseline;
        for (int row = std::max(0, -top); row < g->height && top + row < line_height; ++row) {
            unsigned char* out = line_.data() + (top + row) * line_width;
            const unsigned char* in = g->coverage.data() + row * g->width;
            for (int column = std::max(0, -left); column < g->width && left + column < line_width;
                 ++column) {
                out[left + column] =
                    static_cast<unsigned char>(std::min(255, out[left + column] + in[column]));
            }
        }
        pen += g->advance;
    }
    return line_;
}

}  // namespace dialmeter::wayland

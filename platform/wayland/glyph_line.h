// One line of text drawn from pictures of its characters, each drawn once by Pango in the
// line's font and kept: the figure changes a character or two at a time, and Pango's layout of
// the whole line (its fonts looked up, the text itemised and shaped) costs several times the
// rest of the meter's tick. The characters stand at their own advances, as Xft sets them in
// the X11 host: no kerning between them.
//   [X] each character in the font Pango chooses for it alone (fallback fonts included)
//   [X] the line's coverage at the surface's scale, cut off at the given width and height
#pragma once

#include <pango/pango.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dialmeter::wayland {

class GlyphLine {
  public:
    // `font` is kept by the caller for as long as this lives. The characters of `common` are
    // drawn together with the first line's: one after another they cost a fraction of what
    // each costs alone, seconds later, its code and data gone from the caches.
    explicit GlyphLine(const PangoFontDescription* font, std::string common = "")
        : font_(font), common_(std::move(common)) {}
    ~GlyphLine();
    GlyphLine(const GlyphLine&) = delete;
    GlyphLine& operator=(const GlyphLine&) = delete;

    // The coverage of `text` from its top-left corner, 0 to 255 for each device pixel of
    // width x height logical pixels at `scale`, row by row.
    const std::vector<unsigned char>& coverage(std::string_view text, int width, int height,
                                               int scale);

  private:
    struct Glyph {
        std::vector<unsigned char> coverage;  // width x height bytes, from `left` device pixels
        int left = 0;                         // left of the origin, device pixels
        int width = 0;
        int height = 0;
        int advance = 0;   // Pango units at scale 1
        int ascent = 0;    // the baseline below the layout's top, device pixels
        int baseline = 0;  // the baseline's row in `coverage`
    };

    const Glyph& glyph(const std::string& character);

    const PangoFontDescription* font_;
    std::string common_;
    PangoLayout* layout_ = nullptr;
    int scale_ = 0;
    std::map<std::string, Glyph> glyphs_;
    std::vector<unsigned char> line_;
};

}  // namespace dialmeter::wayland

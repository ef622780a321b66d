// A face of the desktop's fonts at a size in whole pixels, and lines of text in it drawn as
// coverage (0 to 255 a pixel), as Xft draws them for the X11 toolkit: the same pixels on an X11
// window and in a Wayland buffer.
//   [X] the face fontconfig matches for a family, slant and weight at a pixel size, with the
//       desktop's rules (FcConfigSubstitute), as FLTK opens its fonts through Xft
//   [X] FreeType's load flags as Xft makes them of the match (hinting and its style, the
//       autohinter, embedded bitmaps, antialiasing or monochrome, synthetic emboldening)
//   [X] each character at its own rounded advance, no kerning; the pictures of the characters
//       added into one coverage, as the X server adds a string's glyphs into its mask
//   [X] each character's picture drawn once and kept
//   [ ] a character the face lacks: its .notdef glyph, as Xft draws it (no fallback face)
//   [ ] subpixel (LCD) rendering: grey coverage only, since the pictures are blended by alpha
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct FT_FaceRec_;

namespace dialmeter::picture {

enum class Slant { Roman, Italic };
enum class Weight { Medium, Bold };

struct FaceRequest {
    std::string family;
    Slant slant = Slant::Roman;
    Weight weight = Weight::Medium;
    int pixel_size = 14;
};

// Coverage rows of width bytes each `stride` bytes apart (a multiple of four).
struct Coverage {
    Coverage() = default;
    Coverage(int w, int h)
        : width(w),
          height(h),
          stride((w + 3) & ~3),
          bytes(static_cast<std::size_t>(stride) * h, 0) {}
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> bytes;
    std::uint8_t at(int x, int y) const { return bytes[static_cast<std::size_t>(y) * stride + x]; }
};

class TextFace {
  public:
    // Matches and opens the face; ok() is false when no font can be opened at all.
    explicit TextFace(const FaceRequest& request);
    ~TextFace();
    TextFace(const TextFace&) = delete;
    TextFace& operator=(const TextFace&) = delete;

    bool ok() const { return face_ != nullptr; }
    // Whole pixels, as Xft rounds them: the baseline below the line's top, and the depth below.
    int ascent() const { return ascent_; }
    int descent() const { return descent_; }
    // The pen's advance over `text` (UTF-8), pixels.
    int advance(std::string_view text);
    // Adds the coverage of `text` with its baseline's start at (x, baseline) into `into`,
    // cut off at its edges.
    void draw(std::string_view text, int x, int baseline, Coverage& into);
    // Draws each character of `text` once now, for later lines.
    void prepare(std::string_view text);

  private:
    struct Glyph {
        std::vector<std::uint8_t> bitmap;  // width x height, its top-left at (left, -top)
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        int advance = 0;
    };
    const Glyph& glyph(char32_t c);

    FT_FaceRec_* face_ = nullptr;
    std::int32_t load_flags_ = 0;
    int render_mode_ = 0;
    bool embolden_ = false;
    int ascent_ = 0;
    int descent_ = 0;
    std::map<char32_t, Glyph> glyphs_;
};

}  // namespace dialmeter::picture

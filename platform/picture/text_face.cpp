#include "platform/picture/text_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>

#include "text/utf8.h"

namespace dialmeter::picture {

namespace {

// One FreeType library for the process: faces are few and live for the whole run.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return lib;
}

bool pattern_bool(FcPattern* pattern, const char* name, bool otherwise) {
    FcBool value = FcFalse;
    return FcPatternGetBool(pattern, name, 0, &value) == FcResultMatch ? value == FcTrue
                                                                       : otherwise;
}

int pattern_int(FcPattern* pattern, const char* name, int otherwise) {
    int value = 0;
    return FcPatternGetInteger(pattern, name, 0, &value) == FcResultMatch ? value : otherwise;
}

template <typename Each>
void for_each_character(std::string_view text, Each each) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 0;
        char32_t c = utf8::decode(text, at, length);
        if (length == 0) {
            c = 0xFFFD;
            length = 1;
        }
        each(c);
        at += length;
    }
}

}  // namespace

TextFace::TextFace(const FaceRequest& request) {
    if (library() == nullptr || FcInit() != FcTrue) {
        return;
    }
    // As FLTK asks Xft for its fonts: family, weight, slant and the size in pixels.
    FcPattern* wanted = FcPatternCreate();
    FcPatternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
    FcPatternAddInteger(wanted, FC_WEIGHT,
                        request.weight == Weight::Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM);
    FcPatternAddInteger(wanted, FC_SLANT,
                        request.slant == Slant::Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddDouble(wanted, FC_PIXEL_SIZE, request.pixel_size);
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, wanted, &result);
    FcPatternDestroy(wanted);
    if (match == nullptr) {
        return;
    }
    FcChar8* file = nullptr;
    int index = 0;
    double pixel_size = request.pixel_size;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetDouble(match, FC_PIXEL_SIZE, 0, &pixel_size);
    FT_Face face = nullptr;
    if (file == nullptr ||
        FT_New_Face(library(), reinterpret_cast<const char*>(file), index, &face) != 0) {
        FcPatternDestroy(match);
        return;
    }
    face_ = face;

    // Xft's rules for the glyphs' loading, of the matched pattern.
    const bool antialias = pattern_bool(match, FC_ANTIALIAS, true);
    const bool hinting = pattern_bool(match, FC_HINTING, true);
    const int hint_style = pattern_int(match, FC_HINT_STYLE, FC_HINT_FULL);
    const bool autohint = pattern_bool(match, FC_AUTOHINT, false);
    const bool bitmaps = pattern_bool(match, FC_EMBEDDED_BITMAP, false);
    const bool global_advance = pattern_bool(match, FC_GLOBAL_ADVANCE, true);
    embolden_ = pattern_bool(match, FC_EMBOLDEN, false);
    FcMatrix* fc_matrix = nullptr;
    const bool transformed =
        FcPatternGetMatrix(match, FC_MATRIX, 0, &fc_matrix) == FcResultMatch &&
        fc_matrix != nullptr &&
        (fc_matrix->xx != 1 || fc_matrix->xy != 0 || fc_matrix->yx != 0 || fc_matrix->yy != 1);
    FT_Int32 flags = FT_LOAD_DEFAULT;
    if ((!bitmaps && antialias) || transformed) {
        flags |= FT_LOAD_NO_BITMAP;
    }
    if (!hinting || hint_style == FC_HINT_NONE) {
        flags |= FT_LOAD_NO_HINTING;
    }
    if (!antialias) {
        flags |= FT_LOAD_TARGET_MONO;
    } else if (hint_style > FC_HINT_NONE && hint_style < FC_HINT_FULL) {
        flags |= FT_LOAD_TARGET_LIGHT;
    }
    if (autohint) {
        flags |= FT_LOAD_FORCE_AUTOHINT;
    }
    if (!global_advance) {
        flags |= FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH;
    }
    load_flags_ = flags;
    render_mode_ = antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
    FcPatternDestroy(match);

    const auto size = static_cast<FT_F26Dot6>(pixel_size * 64);
    if (FT_IS_SCALABLE(face)) {
        FT_Set_Char_Size(face, size, size, 0, 0);
    } else if (face->num_fixed_sizes > 0) {
        // A bitmap font: the strike nearest the size.
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; ++i) {
            if (std::abs(face->available_sizes[i].y_ppem - size) <
                std::abs(face->available_sizes[best].y_ppem - size)) {
                best = i;
            }
        }
        FT_Select_Size(face, best);
    }
    if (transformed) {
        FT_Matrix matrix{static_cast<FT_Fixed>(fc_matrix->xx * 0x10000),
                         static_cast<FT_Fixed>(fc_matrix->xy * 0x10000),
                         static_cast<FT_Fixed>(fc_matrix->yx * 0x10000),
                         static_cast<FT_Fixed>(fc_matrix->yy * 0x10000)};
        FT_Set_Transform(face, &matrix, nullptr);
    }
    ascent_ = static_cast<int>(face->size->metrics.ascender >> 6);
    descent_ = static_cast<int>(-(face->size->metrics.descender >> 6));
}

TextFace::~TextFace() {
    if (face_ != nullptr) {
        FT_Done_Face(face_);
    }
}

const TextFace::Glyph& TextFace::glyph(char32_t c) {
    auto found = glyphs_.find(c);
    if (found != glyphs_.end()) {
        return found->second;
    }
    Glyph g;
    FT_Face face = face_;
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, c), load_flags_) == 0) {
        FT_GlyphSlot slot = face->glyph;
        if (embolden_) {
            FT_GlyphSlot_Embolden(slot);
        }
        // Xft's advance: rounded to the pixel.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (slot->format == FT_GLYPH_FORMAT_BITMAP ||
            FT_Render_Glyph(slot, static_cast<FT_Render_Mode>(render_mode_)) == 0) {
            const FT_Bitmap& bitmap = slot->bitmap;
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.width = static_cast<int>(bitmap.width);
            g.height = static_cast<int>(bitmap.rows);
            g.bitmap.resize(static_cast<std::size_t>(g.width) * g.height);
            for (int y = 0; y < g.height; ++y) {
                const unsigned char* row =
                    bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
                for (int x = 0; x < g.width; ++x) {
                    std::uint8_t value = 0;
                    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                        value = (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
                    } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                        value = row[x];
                    }
                    g.bitmap[static_cast<std::size_t>(y) * g.width + x] = value;
                }
            }
        }
    }
    return glyphs_.emplace(c, std::move(g)).first->second;
}

void TextFace::prepare(std::string_view text) {
    if (face_ != nullptr) {
        for_each_character(text, [this](char32_t c) { glyph(c); });
    }
}

int TextFace::advance(std::string_view text) {
    int pen = 0;
    if (face_ != nullptr) {
        for_each_character(text, [&](char32_t c) { pen += glyph(c).advance; });
    }
    return pen;
}

void TextFace::draw(std::string_view text, int x, int baseline, Coverage& into) {
    if (face_ == nullptr) {
        return;
    }
    int pen = x;
    for_each_character(text, [&](char32_t c) {
        const Glyph& g = glyph(c);
        const int left = pen + g.left;
        const int top = baseline - g.top;
        for (int row = std::max(0, -top); row < g.height && top + row < into.height; ++row) {
            std::uint8_t* out =
                into.bytes.data() + static_cast<std::size_t>(top + row) * into.stride;
            const std::uint8_t* in = g.bitmap.data() + static_cast<std::size_t>(row) * g.width;
            for (int column = std::max(0, -left); column < g.width && left + column < into.width;
                 ++column) {
                // The X server adds a string's glyphs into one mask, saturating.
                out[left + column] =
                    static_cast<std::uint8_t>(std::min(255, out[left + column] + in[column]));
            }
        }
        pen += g.advance;
    });
}

}  // namespace dialmeter::picture

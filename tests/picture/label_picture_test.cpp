// The label's picture against the X11 meter's drawing of it before the picture was its own:
// FLTK's label drawn through Xft into the window's pixmap, laid on an ARGB window at the
// window's alpha by XRender. Pixel for pixel, on an X server of the test's own.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/extensions/Xrender.h>

#include <string>
#include <vector>

#include "platform/picture/label_picture.h"
#include "platform/x11/x11_window.h"
#include "tests/linux/linux_support.h"
#include "window/design.h"

namespace dialmeter::picture {
namespace {

constexpr int kWidth = 89;  // the window
constexpr int kHeight = 34;
constexpr int kBoxHeight = 49;  // the label's box, cut off by the window
constexpr int kPixels = 21;     // 15.75 points at 96 dots per inch

// The X11 meter's drawing as it was: FLTK's box and label into its offscreen pixmap, then
// XRender's Src through a solid mask of the alpha onto a 32-bit pixmap, read back.
std::vector<std::uint32_t> drawn_by_fltk(Display* display, const std::string& text, Fl_Color ink,
                                         int alpha) {
    Fl::set_font(FL_FREE_FONT, "IRavie");
    Fl_Offscreen offscreen = fl_create_offscreen(kWidth, kHeight);
    fl_begin_offscreen(offscreen);
    fl_rectf(0, 0, kWidth, kBoxHeight, FL_BACKGROUND_COLOR);
    if (!text.empty()) {
        fl_font(FL_FREE_FONT, kPixels);
        fl_color(ink);
        fl_push_clip(0, 0, kWidth, kBoxHeight);
        fl_draw(text.data(), static_cast<int>(text.size()), 0, fl_height() - fl_descent());
        fl_pop_clip();
    }
    fl_end_offscreen();
    XVisualInfo argb = *x11::argb_visual();
    Pixmap target = XCreatePixmap(display, DefaultRootWindow(display), kWidth, kHeight, 32);
    Picture source = XRenderCreatePicture(
        display, offscreen, XRenderFindVisualFormat(display, fl_visual->visual), 0, nullptr);
    Picture destination = XRenderCreatePicture(
        display, target, XRenderFindVisualFormat(display, argb.visual), 0, nullptr);
    Picture mask = 0;
    if (alpha < 255) {
        XRenderColor colour{0, 0, 0, static_cast<unsigned short>(alpha * 257)};
        mask = XRenderCreateSolidFill(display, &colour);
    }
    XRenderComposite(display, PictOpSrc, source, mask, destination, 0, 0, 0, 0, 0, 0, kWidth,
                     kHeight);
    XImage* image = XGetImage(display, target, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)));
        }
    }
    XDestroyImage(image);
    if (mask != 0) {
        XRenderFreePicture(display, mask);
    }
    XRenderFreePicture(display, source);
    XRenderFreePicture(display, destination);
    XFreePixmap(display, target);
    fl_delete_offscreen(offscreen);
    return pixels;
}

std::vector<std::uint32_t> painted(TextFace& font, const std::string& text, Rgb ink, int alpha) {
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    paint_label(&font, text, {{192, 192, 192}, ink, kWidth, kBoxHeight},
                static_cast<std::uint8_t>(alpha), {pixels.data(), kWidth, kHeight, kWidth * 4});
    return pixels;
}

TEST(label_picture, is_the_x11_meters_drawing_pixel_for_pixel) {
    linux_test::TestDesktop desktop({.window_manager = false, .compositor = false});
    ASSERT_TRUE(desktop.ok()) << desktop.failure();
    Display* display = desktop.display();
    x11::attach(display);
    ASSERT_TRUE(x11::argb_visual());
    fl_open_display(display);
    Fl::get_system_colors();
    TextFace font({"Ravie", Slant::Italic, Weight::Medium, kPixels});
    ASSERT_TRUE(font.ok());
    const Fl_Color warning = fl_rgb_color(192, 0, 0);
    struct Case {
        std::string text;
        bool warning;
        int alpha;
    };
    const Case cases[] = {
        {"", false, 200},
        {"0.00", false, 200},
        {"1234.56", false, 200},
        {"5 000,00", true, 200},
        {"99\u00a0999,99", false, 255},
        {"12\u202f345,67", true, 255},
        {"-7,5 (AjgQ)", false, 200},
        // Wider than the window: cut off at its edge.
        {"123456789012345", false, 200},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> expected =
            drawn_by_fltk(display, c.text, c.warning ? warning : FL_FOREGROUND_COLOR, c.alpha);
        std::vector<std::uint32_t> ours =
            painted(font, c.text, c.warning ? Rgb{192, 0, 0} : Rgb{0, 0, 0}, c.alpha);
        int differ = 0;
        int first = -1;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            if (ours[i] != expected[i]) {
                differ += 1;
                first = first < 0 ? static_cast<int>(i) : first;
            }
        }
        EXPECT_EQ(differ, 0) << "\"" << c.text << "\": " << differ
                             << " pixels differ, the first at " << first % kWidth << ","
                             << first / kWidth << ": " << std::hex << (first < 0 ? 0 : ours[first])
                             << " for " << (first < 0 ? 0 : expected[first]);
    }
}

}  // namespace
}  // namespace dialmeter::picture

// The Wayland host's parts that need no compositor: the watch of the compositor's socket, the
// label's line of text, and the four user32 functions over a recording window (its timers:
// tests/linux/timer_test.cpp).
#include <glib.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "glyph_line.h"
#include "layer_user32.h"
#include "ways_out.h"

namespace dialmeter::wayland {
namespace {

using namespace std::chrono_literals;

// Runs the default main context for about `span`.
void run_loop(std::chrono::milliseconds span) {
    auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(2ms);
    }
}

// A source standing in for GDK's: at the default priority on the same socket, it would read the
// dead connection and end the process. Counts the passes that ask it.
struct GdkLike {
    GSource base;
    GPollFD poll;
    int asked;
};

GSourceFuncs g_gdk_like = {
    [](GSource* s, int* timeout) -> gboolean {
        *timeout = -1;
        ++reinterpret_cast<GdkLike*>(s)->asked;
        return FALSE;
    },
    [](GSource* s) -> gboolean { return reinterpret_cast<GdkLike*>(s)->poll.revents != 0; },
    [](GSource*, GSourceFunc, void*) -> gboolean { return G_SOURCE_CONTINUE; },
    nullptr,
    nullptr,
    nullptr,
};

TEST(ways_out, a_hung_up_compositor_is_seen_before_gdk_is_asked_again) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    GSource* gdk = g_source_new(&g_gdk_like, sizeof(GdkLike));
    auto* like = reinterpret_cast<GdkLike*>(gdk);
    like->poll = {fds[0], G_IO_IN | G_IO_HUP | G_IO_ERR, 0};
    like->asked = 0;
    g_source_add_poll(gdk, &like->poll);
    g_source_attach(gdk, nullptr);
    watch_hangup(fds[0]);

    run_loop(50ms);
    EXPECT_FALSE(display_lost());
    EXPECT_FALSE(close_requested());
    EXPECT_GT(like->asked, 0);

    close(fds[1]);
    int asked_before = like->asked;
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(display_lost());
    EXPECT_TRUE(close_requested());
    EXPECT_EQ(exit_code(), 1);
    EXPECT_EQ(like->asked, asked_before) << "GDK's source was asked after the hang-up";

    g_source_destroy(gdk);
    g_source_unref(gdk);
    close(fds[0]);
}

// The label's text on a white 89 x 49 surface at `scale`, black, from its top-left corner: by
// the line of pictures, or by Pango's layout of the whole text.
std::vector<unsigned char> label(int scale, const std::string& text, bool by_pango) {
    PangoFontDescription* font = pango_font_description_from_string("Ravie Italic");
    pango_font_description_set_absolute_size(font, 21 * PANGO_SCALE);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 89 * scale, 49 * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    if (by_pango) {
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    } else {
        // Some characters drawn ahead, and the whole line twice, the second time from the
        // pictures kept.
        GlyphLine line(font, "0123456789");
        line.coverage(text, 89, 49, scale);
        const std::vector<unsigned char>& coverage = line.coverage(text, 89, 49, scale);
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, 89 * scale);
        std::vector<unsigned char> rows(static_cast<std::size_t>(stride) * 49 * scale);
        for (int y = 0; y < 49 * scale; ++y) {
            std::copy_n(coverage.begin() + y * 89 * scale, 89 * scale, rows.begin() + y * stride);
        }
        cairo_surface_t* mask = cairo_image_surface_create_for_data(rows.data(), CAIRO_FORMAT_A8,
                                                                    89 * scale, 49 * scale, stride);
        cairo_surface_set_device_scale(mask, scale, scale);
        cairo_mask_surface(cr, mask, 0, 0);
        cairo_surface_destroy(mask);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<unsigned char> grey;
    for (int y = 0; y < 49 * scale; ++y) {
        for (int x = 0; x < 89 * scale; ++x) {
            grey.push_back(data[y * cairo_image_surface_get_stride(surface) + x * 4]);
        }
    }
    cairo_surface_destroy(surface);
    pango_font_description_free(font);
    return grey;
}

TEST(glyph_line, draws_the_figure_as_pangos_layout_of_the_whole_text_does) {
    for (int scale : {1, 2}) {
        for (std::string text : {"0.04", "1234.56", "5 000,00 р.", "99\u00a0999,99", "-7,5"}) {
            std::vector<unsigned char> pango = label(scale, text, true);
            std::vector<unsigned char> ours = label(scale, text, false);
            int dark = 0;
            int apart = 0;
            for (std::size_t i = 0; i < pango.size(); ++i) {
                dark += pango[i] < 128;
                apart += std::abs(pango[i] - ours[i]) > 8;
            }
            EXPECT_GT(dark, 20 * scale * scale) << text << " at scale " << scale;
            EXPECT_EQ(apart, 0) << text << " at scale " << scale;
        }
    }
}

// What the four functions did to the window.
struct Recording final : LayerWindow {
    std::vector<std::string> calls;
    bool set_topmost(bool topmost) override {
        calls.push_back(topmost ? "overlay" : "top");
        return true;
    }
    void move(int x, int y) override {
        calls.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    }
    void resize(int w, int h) override {
        calls.push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
    }
    void set_alpha(winapi::BYTE alpha) override {
        calls.push_back("alpha " + std::to_string(alpha));
    }
};

class layer_user32 : public testing::Test {
  protected:
    layer_user32() { adopt(kHandle, &window_); }
    ~layer_user32() override { adopt(kHandle, nullptr); }

    static constexpr winapi::HWND kHandle = 1;
    Recording window_;
};

TEST_F(layer_user32, the_meters_start_up_calls_make_the_surface_overlay_and_200_of_255) {
    using namespace user32;
    EXPECT_EQ(SetWindowPos(kHandle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), 1);
    LONG style = GetWindowLongA(kHandle, GWL_EXSTYLE);
    EXPECT_EQ(style, 0x00000008) << "WS_EX_TOPMOST reads back after HWND_TOPMOST";
    SetWindowLongA(kHandle, GWL_EXSTYLE, style | WS_EX_LAYERED);
    EXPECT_EQ(SetLayeredWindowAttributes(kHandle, 1, 200, LWA_COLORKEY | LWA_ALPHA), 1);
    EXPECT_EQ(window_.calls, (std::vector<std::string>{"overlay", "alpha 200"}));
}

TEST_F(layer_user32, answers_as_windows_does_for_what_the_meter_does_not_do) {
    using namespace user32;
    // Not layered yet: the alpha is refused.
    EXPECT_EQ(SetLayeredWindowAttributes(kHandle, 0, 100, LWA_ALPHA), 0);
    // Another handle is an invalid one.
    EXPECT_EQ(SetWindowPos(7, HWND_TOPMOST, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(GetWindowLongA(7, GWL_EXSTYLE), 0);
    EXPECT_EQ(SetWindowLongA(7, GWL_EXSTYLE, WS_EX_LAYERED), 0);
    // Moved and sized where the flags allow it; not topmost any more.
    EXPECT_EQ(SetWindowPos(kHandle, static_cast<HWND>(-2), 5, 6, 0, 20, 0), 1);
    SetWindowLongA(kHandle, GWL_EXSTYLE, WS_EX_LAYERED);
    SetLayeredWindowAttributes(kHandle, 0, 100, LWA_COLORKEY);
    // Clearing the layered style makes it opaque again.
    EXPECT_EQ(SetWindowLongA(kHandle, GWL_EXSTYLE, 0), WS_EX_LAYERED);
    EXPECT_EQ(window_.calls, (std::vector<std::string>{"top", "move 5,6", "resize 1x20",
                                                       "alpha 255", "alpha 255"}));
}

}  // namespace
}  // namespace dialmeter::wayland

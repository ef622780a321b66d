// The running meter's window as the screen shows it, beside its figure drawn here by GDI with
// the label's font at the window's DPI, and again at 96 dots per inch:
//   meter_picture.exe PICTURE.bmp
// waits for the meter's window to show a figure, keeps the screen's picture of it in
// PICTURE.bmp and prints one line:
//   dpi D size W H differing N ink I I96
// D is the window's DPI as Windows gives it; W and H its size in pixels; N how many of its
// pixels differ from the figure drawn here at D (0: the meter drew it at D itself, sharp; a
// bitmap stretched from 96 dpi differs along every edge); I and I96 the height in pixels of
// the figure's ink in the window and in a drawing at 96 dpi.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// A 32-bit top-down picture in memory, selected into a DC of its own.
struct Picture {
    Picture(int width, int height) : width(width), height(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels = static_cast<const DWORD*>(bits);
        SelectObject(dc, bitmap);
    }
    ~Picture() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    DWORD at(int x, int y) const { return pixels[y * width + x] & 0xFFFFFF; }

    int width;
    int height;
    HDC dc;
    HBITMAP bitmap;
    const DWORD* pixels = nullptr;
};

// The label's text as its static control draws it (SS_LEFT | SS_NOPREFIX), in the label's font
// and colours at `dpi`, over the whole label box.
void draw_figure(Picture& picture, const std::wstring& text, int dpi) {
    RECT box{0, 0, picture.width, picture.height};
    FillRect(picture.dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    // "Ravie", 15.75 points, italic, normal weight, character set 0.
    HFONT font = CreateFontW(-MulDiv(1575, dpi, 7200), 0, 0, 0, FW_NORMAL, TRUE, FALSE, FALSE, 0,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, L"Ravie");
    HGDIOBJ old = SelectObject(picture.dc, font);
    SetTextColor(picture.dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(picture.dc, GetSysColor(COLOR_BTNFACE));
    SetBkMode(picture.dc, OPAQUE);
    DrawTextW(picture.dc, text.c_str(), -1, &box,
              DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(picture.dc, old);
    DeleteObject(font);
}

// Rows from the first to the last with a pixel of another colour than the background.
int ink_height(const Picture& picture, int rows) {
    const DWORD background = picture.at(picture.width - 1, 0);
    int first = -1;
    int last = -1;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y) != background) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

bool save_bmp(const Picture& picture, const char* path) {
    const DWORD size = static_cast<DWORD>(picture.width * picture.height * 4);
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + size;
    info.biSize = sizeof info;
    info.biWidth = picture.width;
    info.biHeight = -picture.height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        return false;
    }
    bool ok = std::fwrite(&file, sizeof file, 1, out) == 1 &&
              std::fwrite(&info, sizeof info, 1, out) == 1 &&
              std::fwrite(picture.pixels, size, 1, out) == 1;
    return std::fclose(out) == 0 && ok;
}

std::wstring window_text(HWND window) {
    wchar_t text[256];
    const int n = GetWindowTextW(window, text, 256);
    return std::wstring(text, static_cast<std::size_t>(n > 0 ? n : 0));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: meter_picture PICTURE.bmp\n");
        return 2;
    }
    // Real pixels, not those of a 96-dpi program's view of the screen.
    SetProcessDPIAware();
    HWND form = nullptr;
    HWND label = nullptr;
    std::wstring figure;
    // The meter's figure, the same twice in a row: a tick may rewrite it between the look and
    // the picture otherwise (the test's tariff charges nothing, so it stays).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (std::wstring seen;; seen = figure) {
        form = FindWindowW(L"DialmeterForm", nullptr);
        label = form != nullptr ? FindWindowExW(form, nullptr, L"Static", nullptr) : nullptr;
        figure = label != nullptr && IsWindowVisible(form) ? window_text(label) : L"";
        if (!figure.empty() && figure == seen) {
            break;
        }
        if (std::chrono::steady_clock::now() > end) {
            std::fprintf(stderr, "meter_picture: no meter window with a figure\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    const auto get_dpi_for_window = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32"), "GetDpiForWindow")));
    const int dpi = get_dpi_for_window != nullptr ? static_cast<int>(get_dpi_for_window(form)) : 0;

    RECT window;
    RECT label_box;
    GetWindowRect(form, &window);
    GetWindowRect(label, &label_box);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    Picture shown(width, height);
    HDC screen = GetDC(nullptr);
    BitBlt(shown.dc, 0, 0, width, height, screen, window.left, window.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    if (!save_bmp(shown, argv[1])) {
        std::fprintf(stderr, "meter_picture: cannot write %s\n", argv[1]);
        return 1;
    }

    Picture drawn(width, label_box.bottom - label_box.top);
    draw_figure(drawn, figure, dpi);
    int differing = 0;
    for (int y = 0; y < height && y < drawn.height; ++y) {
        for (int x = 0; x < width; ++x) {
            differing += shown.at(x, y) != drawn.at(x, y) ? 1 : 0;
        }
    }
    const int label_96 = MulDiv(735, 96, 1440);
    Picture drawn_96(MulDiv(1335, 96, 1440), label_96);
    draw_figure(drawn_96, figure, 96);
    std::printf("dpi %d size %d %d differing %d ink %d %d\n", dpi, width, height, differing,
                ink_height(shown, height), ink_height(drawn_96, MulDiv(510, 96, 1440)));
    return 0;
}

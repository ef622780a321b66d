#include "platform/linux/emulated_user32.h"

#include <algorithm>

namespace dialmeter::emulated_user32 {

BYTE layered_alpha(const Attributes& attributes) {
    const bool layered =
        (attributes.exstyle & WS_EX_LAYERED) != 0 && (attributes.layered_flags & LWA_ALPHA) != 0;
    return layered ? attributes.alpha : 255;
}

BOOL set_window_pos(Window& window, Attributes& attributes, HWND insert_after, int x, int y, int cx,
                    int cy, UINT flags) {
    BOOL result = 1;
    if ((flags & SWP_NOZORDER) == 0) {
        if (insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST) {
            attributes.topmost = insert_after == HWND_TOPMOST;
            if (!window.set_topmost(attributes.topmost)) {
                result = 0;
            }
        } else if (insert_after == HWND_TOP) {
            window.raise();
        } else if (insert_after == HWND_BOTTOM) {
            window.lower();
        }
    }
    if ((flags & SWP_NOMOVE) == 0) {
        window.move(x, y);
    }
    if ((flags & SWP_NOSIZE) == 0) {
        window.resize(std::max(cx, 1), std::max(cy, 1));
    }
    return result;
}

LONG get_window_long(const Attributes& attributes, int index) {
    if (index != GWL_EXSTYLE) {
        return 0;
    }
    return (attributes.exstyle & ~WS_EX_TOPMOST) | (attributes.topmost ? WS_EX_TOPMOST : 0);
}

LONG set_window_long(Window& window, Attributes& attributes, int index, LONG value) {
    if (index != GWL_EXSTYLE) {
        return 0;
    }
    const LONG previous = get_window_long(attributes, index);
    // As on Windows, the topmost bit follows SetWindowPos, not this call.
    attributes.exstyle = value & ~WS_EX_TOPMOST;
    if ((previous & WS_EX_LAYERED) != 0 && (value & WS_EX_LAYERED) == 0) {
        attributes.layered_flags = 0;
        window.set_alpha(255);
    }
    return previous;
}

BOOL set_layered_window_attributes(Window& window, Attributes& attributes, COLORREF key, BYTE alpha,
                                   DWORD flags) {
    if ((attributes.exstyle & WS_EX_LAYERED) == 0) {
        return 0;
    }
    attributes.color_key = key;
    attributes.alpha = alpha;
    attributes.layered_flags = flags;
    window.set_alpha(layered_alpha(attributes));
    return 1;
}

}  // namespace dialmeter::emulated_user32

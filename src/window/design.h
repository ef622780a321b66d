// The meter window as the host creates it: the form f and its label s. Sizes in twips, 15 to
// the pixel at 96 dots per inch; colours as COLORREF, 0x00BBGGRR.
#pragma once

#include <string_view>

#include "host/winapi.h"

namespace dialmeter::window {

// Twips to the inch: 15 to the pixel at 96 dots per inch.
inline constexpr int kTwipsPerInch = 1440;

// The form: no frame, no title bar, no taskbar button. Its yellow never shows: the label
// covers it.
inline constexpr int kFormWidth = 1335;  // 89 pixels at 96 dpi
inline constexpr int kFormHeight = 510;  // 34 pixels at 96 dpi
inline constexpr winapi::COLORREF kFormBackColor = 0x0000FFFF;

// The label s: from the form's top-left corner, 225 twips taller than the form, so that its
// lower part is cut off. Opaque in the button-face colour, text in the button-text colour,
// aligned left from the top, no border, a fixed box whatever the text.
inline constexpr int kLabelLeft = 0;
inline constexpr int kLabelTop = 0;
inline constexpr int kLabelWidth = 1335;  // 89 pixels at 96 dpi
inline constexpr int kLabelHeight = 735;  // 49 pixels at 96 dpi

struct FontDesign {
    std::string_view name;
    double points;
    bool italic;
    int weight;
    bool underline;
    bool strikethrough;
    int charset;
};
inline constexpr FontDesign kLabelFont = {"Ravie", 15.75, true, 400, false, false, 0};

// The figure's text at or above the limit: a dark red, readable on the button face and never
// the colour key.
inline constexpr winapi::COLORREF kWarningTextColor = 0x000000C0;

// Start-up makes the window layered: drawn at kAlpha/255, pixels of exactly kColorKey
// (red 1, green 0, blue 0) not drawn.
inline constexpr winapi::BYTE kAlpha = 200;
inline constexpr winapi::COLORREF kColorKey = 1;

}  // namespace dialmeter::window

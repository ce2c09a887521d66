// The twelve built-in colour themes as plain data, the process-wide active
// theme and the selection colour derived from a theme. Nothing here touches
// the display, so heapscout-report's picture reads the same rows as the
// window; themes.h adds the step into the drawing layer's design.
#pragma once

#include <cstdint>
#include <string>

// One 8-bit-per-channel colour of a theme.
struct TslColor {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
};

struct TslTheme {
    const char* name;         // key for --theme and TESSEL_THEME
    const char* title;        // display title; heapscout does not show it
    const char* description;  // one line, shown in the listing
    bool dark;
    TslColor bg;
    TslColor fg;
    TslColor surface;
    TslColor accent;
    TslColor selection;
    TslColor border;
    TslColor muted;
    // The three status colours are not read here: they are kept for the
    // tools that draw with them.
    TslColor success;
    TslColor warning;
    TslColor error;
    TslColor palette[8];  // series colours; the design's accents are picked among them
};

constexpr int kTslThemeCount = 12;
extern const TslTheme kTslThemes[kTslThemeCount];

// The row whose name equals `name` exactly (case-sensitive), or null.
const TslTheme* tsl_theme_find(const char* name);

// "Available themes ..." header and one line per theme, in catalogue order.
std::string tsl_theme_listing();

// The theme chosen for this process, null until one is chosen. Widgets read
// it in their constructors for their default colours.
const TslTheme*& tsl_theme_active_ref();

// The colour that shows a selected row on `background`: `selection` itself
// when it stands out from the background, otherwise the background moved
// part of the way towards `accent` (towards `fg` should the accent lie as
// close). Some themes choose a selection equal to, or barely different from,
// their surface colour, which would hide the selected row.
TslColor tsl_visible_selection(TslColor selection, TslColor background, TslColor accent, TslColor fg);

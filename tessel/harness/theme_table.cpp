// The theme table and what is read from it: plain data and arithmetic, so
// that a program without a display (heapscout-report's picture) takes its
// colours from the same rows the window does.
#include "tessel/harness/theme_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// clang-format off
const TslTheme kTslThemes[kTslThemeCount] = {
    {"github-dark", "GitHub Dark", "GitHub Primer dark; most-installed VS Code color theme family.", true,
     {13, 17, 23}, {230, 237, 243}, {22, 27, 34}, {47, 129, 247}, {31, 111, 235},
     {48, 54, 61}, {139, 148, 158}, {63, 185, 80}, {210, 153, 34}, {248, 81, 73},
     {{47, 129, 247}, {63, 185, 80}, {210, 153, 34}, {248, 81, 73},
      {188, 140, 255}, {57, 197, 207}, {219, 109, 40}, {247, 120, 186}}},
    {"one-dark", "One Dark", "Atom One Dark blue-grey dark theme.", true,
     {40, 44, 52}, {171, 178, 191}, {33, 37, 43}, {97, 175, 239}, {62, 68, 81},
     {75, 82, 99}, {130, 137, 151}, {152, 195, 121}, {229, 192, 123}, {224, 108, 117},
     {{97, 175, 239}, {152, 195, 121}, {229, 192, 123}, {224, 108, 117},
      {198, 120, 221}, {86, 182, 194}, {209, 154, 102}, {171, 178, 191}}},
    {"dracula", "Dracula", "Dark purple-grey with candy-bright pink, purple, green and cyan.", true,
     {40, 42, 54}, {248, 248, 242}, {52, 55, 70}, {189, 147, 249}, {68, 71, 90},
     {68, 71, 90}, {98, 114, 164}, {80, 250, 123}, {241, 250, 140}, {255, 85, 85},
     {{189, 147, 249}, {80, 250, 123}, {241, 250, 140}, {255, 85, 85},
      {255, 121, 198}, {139, 233, 253}, {255, 184, 108}, {248, 248, 242}}},
    {"monokai", "Monokai", "Sublime-era olive-black with hot pink, lime and orange.", true,
     {39, 40, 34}, {248, 248, 242}, {62, 61, 49}, {102, 217, 239}, {73, 72, 62},
     {117, 113, 94}, {165, 159, 133}, {166, 226, 46}, {230, 219, 116}, {249, 38, 114},
     {{102, 217, 239}, {166, 226, 46}, {230, 219, 116}, {249, 38, 114},
      {174, 129, 255}, {161, 239, 228}, {253, 151, 31}, {248, 248, 242}}},
    {"tokyo-night", "Tokyo Night", "Deep blue-black city-night palette with neon blue and violet.", true,
     {26, 27, 38}, {192, 202, 245}, {36, 40, 59}, {122, 162, 247}, {41, 46, 66},
     {59, 66, 97}, {154, 165, 206}, {158, 206, 106}, {224, 175, 104}, {247, 118, 142},
     {{122, 162, 247}, {158, 206, 106}, {224, 175, 104}, {247, 118, 142},
      {187, 154, 247}, {125, 207, 255}, {255, 158, 100}, {115, 218, 202}}},
    {"catppuccin-mocha", "Catppuccin Mocha", "Soothing pastel dark flavour of Catppuccin.", true,
     {30, 30, 46}, {205, 214, 244}, {49, 50, 68}, {203, 166, 247}, {69, 71, 90},
     {88, 91, 112}, {166, 173, 200}, {166, 227, 161}, {249, 226, 175}, {243, 139, 168},
     {{137, 180, 250}, {166, 227, 161}, {249, 226, 175}, {243, 139, 168},
      {203, 166, 247}, {148, 226, 213}, {250, 179, 135}, {245, 194, 231}}},
    {"nord", "Nord", "Arctic north-bluish polar-night and frost palette.", true,
     {46, 52, 64}, {236, 239, 244}, {59, 66, 82}, {136, 192, 208}, {67, 76, 94},
     {76, 86, 106}, {216, 222, 233}, {163, 190, 140}, {235, 203, 139}, {191, 97, 106},
     {{136, 192, 208}, {163, 190, 140}, {235, 203, 139}, {191, 97, 106},
      {180, 142, 173}, {143, 188, 187}, {208, 135, 112}, {129, 161, 193}}},
    {"solarized-dark", "Solarized Dark", "CIELAB-designed low-contrast teal-on-navy classic.", true,
     {0, 43, 54}, {147, 161, 161}, {7, 54, 66}, {38, 139, 210}, {7, 54, 66},
     {88, 110, 117}, {131, 148, 150}, {133, 153, 0}, {181, 137, 0}, {220, 50, 47},
     {{38, 139, 210}, {133, 153, 0}, {181, 137, 0}, {220, 50, 47},
      {108, 113, 196}, {42, 161, 152}, {203, 75, 22}, {211, 54, 130}}},
    {"gruvbox-dark", "Gruvbox Dark", "Warm retro-groove browns, cream, mustard and orange.", true,
     {40, 40, 40}, {235, 219, 178}, {60, 56, 54}, {131, 165, 152}, {80, 73, 69},
     {102, 92, 84}, {189, 174, 147}, {184, 187, 38}, {250, 189, 47}, {251, 73, 52},
     {{131, 165, 152}, {184, 187, 38}, {250, 189, 47}, {251, 73, 52},
      {211, 134, 155}, {142, 192, 124}, {254, 128, 25}, {235, 219, 178}}},
    {"github-light", "GitHub Light", "GitHub Primer light; familiar white and blue-grey.", false,
     {255, 255, 255}, {31, 35, 40}, {246, 248, 250}, {9, 105, 218}, {221, 244, 255},
     {208, 215, 222}, {89, 99, 110}, {26, 127, 55}, {154, 103, 0}, {207, 34, 46},
     {{9, 105, 218}, {26, 127, 55}, {154, 103, 0}, {207, 34, 46},
      {130, 80, 223}, {27, 124, 131}, {188, 76, 0}, {191, 57, 137}}},
    {"catppuccin-latte", "Catppuccin Latte", "Pastel light flavour of Catppuccin.", false,
     {239, 241, 245}, {76, 79, 105}, {230, 233, 239}, {136, 57, 239}, {204, 208, 218},
     {188, 192, 204}, {92, 95, 119}, {47, 138, 32}, {223, 142, 29}, {210, 15, 57},
     {{30, 102, 245}, {47, 138, 32}, {223, 142, 29}, {210, 15, 57},
      {136, 57, 239}, {23, 146, 153}, {254, 100, 11}, {234, 118, 203}}},
    {"solarized-light", "Solarized Light", "Ink-on-cream Solarized counterpart sharing the accent set.", false,
     {253, 246, 227}, {88, 110, 117}, {238, 232, 213}, {38, 139, 210}, {238, 232, 213},
     {147, 161, 161}, {101, 123, 131}, {107, 127, 0}, {181, 137, 0}, {220, 50, 47},
     {{38, 139, 210}, {107, 127, 0}, {181, 137, 0}, {220, 50, 47},
      {108, 113, 196}, {42, 161, 152}, {203, 75, 22}, {211, 54, 130}}},
};
// clang-format on

const TslTheme* tsl_theme_find(const char* name) {
    // A caller may pass a name it never got. strcmp must not be handed a null pointer, so null
    // gives the same answer as an unknown name.
    if (name == nullptr) return nullptr;
    // The loop visits kTslThemeCount rows, not just those written out, so the count must change
    // with the table: a larger one would leave value-initialised rows to be compared and listed
    // here. It binds by reference because the address of the row itself is returned; a copy would
    // be gone after the call.
    for (const TslTheme& theme : kTslThemes) {
        // The match is exact and case-sensitive: "nord" is found, "Nord" is not. The result points
        // into the constant table, so it stays valid for the whole run and must not be freed.
        if (std::strcmp(theme.name, name) == 0) return &theme;
    }
    return nullptr;
}

// Builds the text in table order, so a new row shows up here without further work.
std::string tsl_theme_listing() {
    std::string text = "Available themes (--theme <name> or TESSEL_THEME=<name>):\n";
    for (const TslTheme& theme : kTslThemes) {
        // The descriptions are short constants, so the line always fits.
        char line[256];
        // The name is left-aligned and padded to 20 columns so that the descriptions line up; the
        // longest names now have 16 characters. A longer line would be cut at 255 characters and
        // lose its newline, running into the next entry.
        std::snprintf(line, sizeof line, "  %-20s %s (%s)\n", theme.name, theme.description,
                      theme.dark ? "dark" : "light");
        text += line;
    }
    return text;
}

// Hands out the one shared pointer by reference, so the same call serves to read the current theme
// and to assign another. It is null until something is assigned, which readers must allow for. No
// lock guards it, so an assignment must not overlap with use on another thread.
const TslTheme*& tsl_theme_active_ref() {
    static const TslTheme* active = nullptr;
    return active;
}

namespace {

// Straight-line distance between two colours in RGB space, from 0 to about 441.7 for 8-bit
// channels. For tokyo-night's selection {41, 46, 66} and surface {36, 40, 59} the differences are
// 5, 6 and 7, giving sqrt(110), about 10.5.
double distance(TslColor a, TslColor b) {
    const double dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

// Nord's selection lies 17.5 from its surface and still reads as a row
// highlight at a glance; tokyo-night's 10.5 does not.
constexpr double kVisibleDistance = 16.0;
// How far a derived selection moves from the background towards the accent.
constexpr double kDerivedShare = 0.3;

// Moves each channel from one colour towards the other; share 0 gives the first, 1 the second. It
// must stay within 0 to 1, or a channel could leave the 8-bit range before the cast.
TslColor mix(TslColor from, TslColor to, double share) {
    const auto channel = [share](std::uint8_t a, std::uint8_t b) {
        // The subtraction is done in int, so a channel may also go down: 238 towards 38 at 0.3
        // gives 178. Rounding matters because the cast alone would truncate 61.8 to 61.
        return static_cast<std::uint8_t>(std::lround(a + (b - a) * share));
    };
    return {channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b)};
}

}  // namespace

// Returns the theme's own selection colour when it stands out from the background, else one
// derived from the accent, else one from the text colour.
TslColor tsl_visible_selection(TslColor selection, TslColor background, TslColor accent, TslColor fg) {
    // A distance of exactly kVisibleDistance still counts as visible.
    if (distance(selection, background) >= kVisibleDistance) return selection;
    // For tokyo-night's surface {36, 40, 59} and accent {122, 162, 247} this gives {62, 77, 115},
    // about 72 from the surface, so it is used.
    const TslColor towards_accent = mix(background, accent, kDerivedShare);
    // An accent close to the background yields too small a step: at a share of 0.3 the two must
    // lie about 53.3 apart to reach 16.
    if (distance(towards_accent, background) >= kVisibleDistance) return towards_accent;
    // The last resort is not measured again; it relies on the text colour being far from the
    // background.
    return mix(background, fg, kDerivedShare);
}

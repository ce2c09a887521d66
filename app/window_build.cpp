// The window's start-up: the display and the top-level window, the
// services the options ask for, and the styles and widgets drawn in it.
#include "app/window_build.h"
#include "app/window_identity.h"

#include <X11/Xutil.h>

#include <cstdio>

#include "app/scan_view.h"
#include "app/window_arguments.h"
#include "tessel/harness/service.h"
#include "tslx.h"

namespace {

const char kAppName[] = "heapscout";
const char kWindowTitle[] = "heapscout - kitbench";
const char kNoDisplay[] = "heapscout: cannot open display\n";
constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 384;
constexpr int kWindowX = 20;
constexpr int kWindowY = 20;

// ---------------------------------------------------------------------------
// Start-up, up to the mapped window.
// ---------------------------------------------------------------------------

// The theme's background when the display can give us that colour, else white.
unsigned long window_background(int screen) {
    if (g_theme != nullptr) {
        XColor color{};
        color.red = static_cast<unsigned short>(g_theme->bg.r * 257);
        color.green = static_cast<unsigned short>(g_theme->bg.g * 257);
        color.blue = static_cast<unsigned short>(g_theme->bg.b * 257);
        color.flags = DoRed | DoGreen | DoBlue;
        if (XAllocColor(g_display, TSLXDefaultColormap(g_display, screen), &color)) return color.pixel;
    }
    return TSLXWhitePixel(g_display, screen);
}

}  // namespace

// --fullscreen takes the whole display and overrides --geometry.
WindowPlace window_place(int screen) {
    if (g_opts.fullscreen) {
        return {0, 0, static_cast<unsigned>(TSLXDisplayWidth(g_display, screen) - 2),
                static_cast<unsigned>(TSLXDisplayHeight(g_display, screen) - 2)};
    }
    return {kWindowX, kWindowY, static_cast<unsigned>(g_opts.width != 0 ? g_opts.width : kDefaultWidth),
            static_cast<unsigned>(g_opts.height != 0 ? g_opts.height : kDefaultHeight)};
}

bool open_window() {
    g_display = XOpenDisplay(nullptr);
    if (g_display == nullptr) {
        std::fputs(kNoDisplay, stderr);
        return false;
    }
    const int screen = TSLXDefaultScreen(g_display);
    const unsigned long background = window_background(screen);
    const unsigned long border = TSLXBlackPixel(g_display, screen);
    const WindowPlace place = window_place(screen);
    g_window = XCreateSimpleWindow(g_display, TSLXRootWindow(g_display, screen), place.x, place.y, place.width,
                                   place.height, 1, border, background);
    // On Windows the display record always opens, and it is the window that
    // fails when there is nowhere to show it (no desktop, no X server under
    // wine). Without a window no event would ever arrive, so the event loop
    // would wait forever: say so and end as for a display that cannot be opened.
    if (g_window == 0) {
        std::fputs(kNoDisplay, stderr);
        XCloseDisplay(g_display);
        return false;
    }
    return true;
}

// Only --logging or --screenshot start the pipe, logger, handlers and
// service thread; without them the signals keep their default action.
void start_services() {
    if (g_opts.logging.empty() && g_opts.screenshot.empty()) return;
    TslServiceSettings settings;
    settings.app = kAppName;
    settings.columns = log_columns();
    settings.logging = g_opts.logging;
    settings.screenshot = g_opts.screenshot;
    settings.interval = g_opts.interval;
    settings.verbosity = g_opts.verbosity;
    // The window has settled only once the first scan has filled it.
    settings.settle_after_ready = true;
    tsl_start_common(g_display, g_window, settings);
}

Atom show_window() {
    XStoreName(g_display, g_window, kWindowTitle);
    window_identity_set(g_display, g_window, kWindowTitle);
    XSelectInput(g_display, g_window,
                 KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ExposureMask |
                     StructureNotifyMask | VisibilityChangeMask | PropertyChangeMask);
    Atom wm_delete = XInternAtom(g_display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(g_display, g_window, &wm_delete, 1);
    XMapWindow(g_display, g_window);
    return wm_delete;
}

// ---------------------------------------------------------------------------
// Main window: styles, widgets, scans, redraw and the event loop.
// ---------------------------------------------------------------------------

namespace {

const char kStyleFont[] = "-misc-fixed-medium-r-normal--13-*";

Srgb srgb(TslColor color) { return Srgb{color.r, color.g, color.b}; }

GtkLabel* make_label(int screen, int x, int y, int width, int height, const char* text);

}  // namespace

void register_styles(SStyle_Manager& styles) {
    if (g_theme != nullptr) {
        styles.add_style_ex("default", srgb(g_theme->surface), srgb(g_theme->border), srgb(g_theme->fg),
                            srgb(g_theme->fg), 6, 1, kStyleFont);
    } else {
        styles.add_style_ex("default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60}, {20, 20, 20}, 6, 1,
                            kStyleFont);
    }
    styles.add_style_ex("dark", {45, 45, 48}, {20, 20, 22}, {200, 200, 200}, {240, 240, 240}, 6, 1, kStyleFont);
    for (std::size_t i = 0; i < styles.styles.size(); ++i) {
        if (styles.styles[i].name == "default") {
            styles.default_index = static_cast<int>(i);
            break;
        }
    }
}

namespace {

GtkLabel* make_label(int screen, int x, int y, int width, int height, const char* text) {
    auto* label = new GtkLabel(g_display, screen, g_window, g_gc, g_styles, x, y, width, height);
    if (g_theme != nullptr) label->selection_color = srgb(g_theme->surface);
    label->text = text;
    label->sel_start = -1;
    label->sel_end = -1;
    return label;
}

}  // namespace

TListView* new_result_list(int screen) {
    auto* list = new TListView(g_display, screen, g_window, g_gc, g_styles, 20, 78, 920, 232);
    if (g_theme != nullptr) {
        list->background_color = srgb(g_theme->surface);
        list->selection_color =
            srgb(tsl_visible_selection(g_theme->selection, g_theme->surface, g_theme->accent, g_theme->fg));
        list->grid_color = srgb(g_theme->border);
        list->insensitive_color = srgb(g_theme->fg);
    }
    return list;
}

// The seven widgets in their order of creation, each with the theme's
// colours laid over its own defaults before its texts are set.
void build_widgets(WindowState& state, int screen) {
    g_dir_label = make_label(screen, 20, 14, 85, 30, "Directory:");

    g_path_entry = new GtkEntry(g_display, screen, g_window, g_gc, g_styles, 110, 10, 500, 34);
    if (g_theme != nullptr) g_path_entry->base_color = srgb(g_theme->surface);
    g_path_entry->set_text(state.scan.options.directory);

    g_n_label = make_label(screen, 630, 14, 60, 30, "Top N:");

    g_n_spin = new GtkSpinButton(g_display, screen, g_window, g_gc, g_styles, 700, 10, 90, 34);
    if (g_theme != nullptr) {
        g_n_spin->base_color = srgb(g_theme->surface);
        g_n_spin->insensitive_text_color = srgb(g_theme->fg);
    }
    g_n_spin->set_range(1, 100);
    g_n_spin->set_digits(0);
    g_n_spin->set_value(10);

    g_run_button = new GtkButton(g_display, screen, g_window, g_gc, g_styles, 810, 10, 130, 34);
    g_run_button->text = "Run";

    // Under "Run", in the band above the list: what a click shows instead.
    g_listing_button = new GtkButton(g_display, screen, g_window, g_gc, g_styles, 810, 47, 130, 26);

    g_table = new_result_list(screen);
    g_table->columns.clear();
    g_table->add_column(scan_size_title(state.scan.options.on_disk), 95);
    g_table->add_column("Age", 60);
    g_table->add_column("Type", 112);
    g_table->add_column("File", 278);
    g_table->add_column("Parent dir", 375);
    // A deep folder is told from its neighbours by its end.
    g_table->columns.back().shorten_middle = true;
    g_table->stretch_column = static_cast<int>(g_table->columns.size()) - 1;
    g_table->scrollable = true;

    g_status_label = make_label(screen, 20, 326, 920, 30, "");
    // In a small window the files/folders switch stands beside the status
    // line, which then keeps its start and its end (the total) in view.
    g_status_label->shorten_middle = true;

    // Hidden until Delete or Shift+Delete asks; lay_out gives it the window.
    g_confirm_dialog = new TConfirmDialog(g_display, screen, g_window, g_gc, g_styles, 0, 0, 960, 384);

    // The labels first: their text is not cut at their edge (the status
    // line's is shortened to it), and a widget beside one is drawn over it.
    // The view, drawn with or in place of the list, comes after them all.
    state.widgets = {
        {g_dir_label, [] { g_dir_label->draw(); }, nullptr, nullptr},
        {g_n_label, [] { g_n_label->draw(); }, nullptr, nullptr},
        {g_status_label, [] { g_status_label->draw(); }, nullptr, nullptr},
        {g_path_entry, [] { g_path_entry->draw(); },
         [](KeySym keysym, const char* text, unsigned modifiers) { return g_path_entry->on_key(keysym, text, modifiers); },
         [](int x, int y, unsigned button, int clicks) { return g_path_entry->on_button_press(x, y, button, clicks); }},
        {g_n_spin, [] { g_n_spin->draw(); },
         [](KeySym keysym, const char* text, unsigned modifiers) { return g_n_spin->on_key(keysym, text, modifiers); },
         [](int x, int y, unsigned button, int clicks) { return g_n_spin->on_button_press(x, y, button, clicks); }},
        {g_run_button, [] { g_run_button->draw(); },
         [](KeySym keysym, const char* text, unsigned) { return g_run_button->on_key(keysym, text); },
         [](int x, int y, unsigned button, int) { return g_run_button->on_button_press(x, y, button); }},
        {g_listing_button, [] { g_listing_button->draw(); },
         [](KeySym keysym, const char* text, unsigned) { return g_listing_button->on_key(keysym, text); },
         [](int x, int y, unsigned button, int) { return g_listing_button->on_button_press(x, y, button); }},
    };
}

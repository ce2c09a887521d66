// On Linux the layer must not let libX11's default error handler end the
// process: requests the server refuses return their null result instead.
// The test calls only plain Xlib, so it also shows that linking the layer is
// enough to get that behaviour.
#include <gtest/gtest.h>
// After gtest: Xlib's None macro would clash with a gtest type.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

struct Connection {
    Display* display = XOpenDisplay(nullptr);
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

TEST(NativeErrors, RefusedRequestsReturnNullAndTheProcessGoesOn) {
    Connection c;
    ASSERT_NE(c.display, nullptr);
    int screen = DefaultScreen(c.display);
    Window root = RootWindow(c.display, screen);
    Window unmapped = XCreateSimpleWindow(c.display, root, 0, 0, 40, 30, 0, 0, 0);
    ASSERT_NE(unmapped, 0u);

    struct Case {
        const char* what;
        Window window;
        int x, y;
        unsigned width, height;
    } cases[] = {
        {"window never mapped", unmapped, 0, 0, 40, 30},
        {"rectangle beyond the root window", root, DisplayWidth(c.display, screen) - 10, 0, 40, 30},
        {"window that does not exist", 0x7fffff, 0, 0, 10, 10},
    };
    for (const Case& k : cases) {
        XImage* image = XGetImage(c.display, k.window, k.x, k.y, k.width, k.height, AllPlanes, ZPixmap);
        EXPECT_EQ(image, nullptr) << k.what;
        if (image) XDestroyImage(image);
        XSync(c.display, False);
    }

    // The connection is still usable after the refusals.
    XMapWindow(c.display, unmapped);
    XSync(c.display, False);
    XImage* image = XGetImage(c.display, unmapped, 0, 0, 4, 4, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    XDestroyImage(image);
}

}  // namespace

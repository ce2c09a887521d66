// Selections and window properties through plain Xlib calls, in both
// builds: natively against libX11 and the X server, on Windows against the
// display layer, so the layer is held to what the X server does.
// The Windows clipboard side of CLIPBOARD is checked by x11_clipboard_test.
// GoogleTest first: Xlib defines None as a macro, which gtest uses as a name.
#include <gtest/gtest.h>

#include "x11/tests/x11_selection_support.h"
#include "x11/tests/x11_test_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using x11test::SelectionClient;

class SelectionTest : public x11test::SelectionFixture {
 protected:
  void SetUp() override {
    SelectionFixture::SetUp();
    if (HasFatalFailure()) return;
    property = XInternAtom(display, "TSL_TEST_PROPERTY", False);
    XSync(display, False);
  }

  // The whole property as bytes, with what XGetWindowProperty said.
  struct Read {
    int status = -1;
    Atom type = 0;
    int format = -1;
    unsigned long items = 0, after = 0;
    std::string bytes;
    bool data_null = true;
  };
  Read read(Window window, long offset, long length, Bool remove = False,
            Atom type = AnyPropertyType) {
    return read_property(window, property, offset, length, remove, type);
  }
  Read read_property(Window window, Atom which, long offset = 0, long length = 1 << 20,
                     Bool remove = True, Atom type = AnyPropertyType) {
    Read r;
    unsigned char* data = nullptr;
    r.status = XGetWindowProperty(display, window, which, offset, length, remove, type,
                                  &r.type, &r.format, &r.items, &r.after, &data);
    r.data_null = data == nullptr;
    if (data) {
      const size_t unit = r.format == 32 ? sizeof(long) : size_t(r.format / 8);
      r.bytes.assign(reinterpret_cast<char*>(data), r.items * unit);
      // Xlib adds one zero byte past the data.
      EXPECT_EQ(data[r.items * unit], 0);
      XFree(data);
    }
    return r;
  }
  void change(Window window, Atom type, int format, int mode, const std::string& bytes) {
    const size_t unit = format == 32 ? sizeof(long) : size_t(format / 8);
    XChangeProperty(display, window, property, type, format, mode,
                    reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size() / unit));
    XSync(display, False);
  }

  Atom property = 0;
};

TEST_F(SelectionTest, PropertiesReadBackAsTheServerGivesThem) {
  const Atom utf8 = client->atoms.utf8_string;
  const Atom string = client->atoms.string;

  // Missing: type None, format 0, no data, Success.
  Read missing = read(owner, 0, 100);
  EXPECT_EQ(missing.status, Success);
  EXPECT_EQ(missing.type, Atom(None));
  EXPECT_EQ(missing.format, 0);
  EXPECT_EQ(missing.after, 0u);
  EXPECT_TRUE(missing.data_null);

  change(owner, utf8, 8, PropModeReplace, "middle");
  change(owner, utf8, 8, PropModeAppend, "-end");
  change(owner, utf8, 8, PropModePrepend, "start-");
  Read whole = read(owner, 0, LONG_MAX / 4);
  EXPECT_EQ(whole.status, Success);
  EXPECT_EQ(whole.type, utf8);
  EXPECT_EQ(whole.format, 8);
  EXPECT_EQ(whole.bytes, "start-middle-end");
  EXPECT_EQ(whole.after, 0u);

  // Offset and length count 32-bit units: from byte 4, at most 8 bytes.
  Read part = read(owner, 1, 2);
  EXPECT_EQ(part.bytes, "t-middle");
  EXPECT_EQ(part.items, 8u);
  EXPECT_EQ(part.after, 4u);

  // Another type asked for: the real type, format and length, no data.
  Read other = read(owner, 0, 100, True, string);
  EXPECT_EQ(other.status, Success);
  EXPECT_EQ(other.type, utf8);
  EXPECT_EQ(other.format, 8);
  EXPECT_EQ(other.items, 0u);
  EXPECT_EQ(other.after, 16u);
  EXPECT_EQ(other.bytes, "");

  // Deleting on read happens only once everything has been read, and not
  // after the mismatch above.
  Read first = read(owner, 0, 1, True);
  EXPECT_EQ(first.bytes, "star");
  EXPECT_EQ(read(owner, 0, 100, True).bytes, "start-middle-end");
  EXPECT_EQ(read(owner, 0, 100).type, Atom(None));

  // Format 32 is an array of long in both builds.
  long values[] = {7, -1, 123456};
  change(owner, client->atoms.atom, 32, PropModeReplace,
         std::string(reinterpret_cast<char*>(values), sizeof values));
  Read longs = read(owner, 1, 1);
  EXPECT_EQ(longs.format, 32);
  EXPECT_EQ(longs.items, 1u);
  EXPECT_EQ(longs.after, 4u);
  ASSERT_EQ(longs.bytes.size(), sizeof(long));
  long second;
  std::memcpy(&second, longs.bytes.data(), sizeof(long));
  EXPECT_EQ(second, -1);

  // Each window keeps its own; XDeleteProperty removes one.
  change(requestor, string, 8, PropModeReplace, "other window");
  EXPECT_EQ(read(owner, 0, 100).items, 3u);
  XDeleteProperty(display, owner, property);
  XSync(display, False);
  EXPECT_EQ(read(owner, 0, 100).type, Atom(None));
  EXPECT_EQ(read(requestor, 0, 100).bytes, "other window");
}

// XSetClassHint writes WM_CLASS as Xlib does: both names with their zero
// bytes, as STRING; missing names are empty.
TEST_F(SelectionTest, ClassHintIsTheWmClassProperty) {
  const Atom wm_class = XInternAtom(display, "WM_CLASS", False);
  struct Case {
    const char* name;
    const char* res_class;
    std::string bytes;
  };
  const Case cases[] = {
      {"heapscout", "Heapscout", std::string("heapscout\0Heapscout\0", 20)},
      {"", "Tool", std::string("\0Tool\0", 6)},
  };
  for (const Case& c : cases) {
    XClassHint hint;
    hint.res_name = const_cast<char*>(c.name);
    hint.res_class = const_cast<char*>(c.res_class);
    EXPECT_NE(XSetClassHint(display, owner, &hint), 0);
    XSync(display, False);
    Read r = read_property(owner, wm_class, 0, 100, False);
    EXPECT_EQ(r.status, Success);
    EXPECT_EQ(r.type, client->atoms.string);
    EXPECT_EQ(r.format, 8);
    EXPECT_EQ(r.bytes, c.bytes);
  }
}

// Text offered by one window reaches another window of the same client,
// for both selections; the characters include two-byte, three-byte and
// four-byte UTF-8 (the last a surrogate pair in UTF-16).
TEST_F(SelectionTest, TextOfferedByOneWindowIsPastedInAnother) {
  const std::string texts[] = {
      "/home/me/photos/2024/IMG_0001.jpg",
      "caf\xc3\xa9",                       // é
      "\xe6\xbc\xa2\xe5\xad\x97",          // 漢字
      "smile \xf0\x9f\x98\x80 end",        // U+1F600
      "two\nlines",
      "",
  };
  const Atom selections[] = {client->atoms.clipboard, client->atoms.primary};
  for (Atom selection : selections) {
    for (const std::string& text : texts) {
      ASSERT_TRUE(client->copy(owner, selection, text));
      Atom type = None;
      int format = 0;
      auto pasted = client->paste(requestor, selection, client->atoms.utf8_string, &type, &format);
      ASSERT_TRUE(pasted.has_value()) << text;
      EXPECT_EQ(*pasted, text);
      EXPECT_EQ(type, client->atoms.utf8_string);
      EXPECT_EQ(format, 8);
      // The requestor's property was deleted by the read.
      EXPECT_EQ(read(requestor, 0, 10).type, Atom(None));
    }
    // The owner was asked with the requestor, target and property given.
    bool asked = false;
    for (const XSelectionRequestEvent& request : client->answered) {
      asked |= request.owner == owner && request.requestor == requestor &&
               request.selection == selection && request.target == client->atoms.utf8_string &&
               request.property == client->atoms.paste_property;
    }
    EXPECT_TRUE(asked);

    auto targets = client->paste(requestor, selection, client->atoms.targets);
    ASSERT_TRUE(targets.has_value());
    const std::vector<Atom> list = SelectionClient::atoms_of(*targets);
    EXPECT_EQ(list, (std::vector<Atom>{client->atoms.targets, client->atoms.utf8_string}));
  }
}

TEST_F(SelectionTest, ARefusedOrUnownedConversionNotifiesWithPropertyNone) {
  // Nobody owns PRIMARY yet on a fresh display.
  XSetSelectionOwner(display, client->atoms.primary, None, CurrentTime);
  client->drain();
  EXPECT_EQ(XGetSelectionOwner(display, client->atoms.primary), Window(None));
  EXPECT_FALSE(client->paste(requestor, client->atoms.primary, client->atoms.utf8_string));

  // The owner refuses a target it does not offer.
  ASSERT_TRUE(client->copy(owner, client->atoms.primary, "text"));
  const Atom image = XInternAtom(display, "image/png", False);
  EXPECT_FALSE(client->paste(requestor, client->atoms.primary, image));
}

TEST_F(SelectionTest, OwnershipEndsAsTheServerEndsIt) {
  const Atom primary = client->atoms.primary;
  // Another window of the same client takes it over: no SelectionClear.
  ASSERT_TRUE(client->copy(owner, primary, "first"));
  ASSERT_TRUE(client->copy(requestor, primary, "second"));
  client->drain();
  EXPECT_EQ(client->count_others(SelectionClear, owner), 0u);

  // Giving it up tells the owner.
  XSetSelectionOwner(display, primary, None, CurrentTime);
  auto clear = client->pump_until([&](const XEvent& event) {
    return event.type == SelectionClear && event.xselectionclear.window == requestor;
  });
  ASSERT_TRUE(clear.has_value());
  EXPECT_EQ(clear->xselectionclear.selection, primary);
  EXPECT_EQ(XGetSelectionOwner(display, primary), Window(None));

  // An owner that is destroyed gives it up without being told.
  ASSERT_TRUE(client->copy(owner, primary, "third"));
  XDestroyWindow(display, owner);
  XSync(display, False);
  EXPECT_EQ(XGetSelectionOwner(display, primary), Window(None));
}

// Another client takes the selection: the old owner hears of it. Natively a
// second connection is another client; in the Windows build every display
// is one client, and another program reaches it only through CLIPBOARD
// (x11_clipboard_test).
#ifndef _WIN32
TEST_F(SelectionTest, AnotherClientTakingTheSelectionClearsTheOwner) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  Window thief = x11test::make_window(other, 20, 20);
  SelectionClient other_client(other);
  for (Atom selection : {client->atoms.primary, client->atoms.clipboard}) {
    ASSERT_TRUE(client->copy(owner, selection, "mine"));
    ASSERT_TRUE(other_client.copy(thief, selection, "theirs"));
    auto clear = client->pump_until([&](const XEvent& event) {
      return event.type == SelectionClear && event.xselectionclear.selection == selection;
    });
    ASSERT_TRUE(clear.has_value());
    EXPECT_EQ(clear->xselectionclear.window, owner);
    // The paste now goes to the other client, which answers it.
    XConvertSelection(display, selection, client->atoms.utf8_string, client->atoms.paste_property,
                      requestor, CurrentTime);
    XFlush(display);
    // Each client answers and reads on its own connection: pump both.
    std::optional<XEvent> notify;
    tsltest::wait_until([&] {
      other_client.pump_pending([](const XEvent&) { return false; });
      notify = client->pump_pending([](const XEvent& event) { return event.type == SelectionNotify; });
      return notify.has_value();
    });
    ASSERT_TRUE(notify.has_value());
    ASSERT_NE(notify->xselection.property, Atom(None));
    Read answer = read_property(requestor, notify->xselection.property);
    EXPECT_EQ(answer.bytes, "theirs");
  }
  XCloseDisplay(other);
}
#endif

}  // namespace

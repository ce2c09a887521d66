// The classic Xlib selection pattern, written once for the selection tests
// of both builds: an owner answers SelectionRequest with XChangeProperty on
// the requestor and XSendEvent of SelectionNotify; a paste is
// XConvertSelection, then XGetWindowProperty on SelectionNotify. Natively
// this runs against libX11 and the X server, on Windows against the layer,
// so the same code checks that both behave alike.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/wait.h"
#include "x11/tests/x11_test_support.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace x11test {

struct SelectionAtoms {
  Atom clipboard, primary, utf8_string, string, targets, atom, paste_property;
  explicit SelectionAtoms(Display* display)
      : clipboard(XInternAtom(display, "CLIPBOARD", False)),
        primary(XInternAtom(display, "PRIMARY", False)),
        utf8_string(XInternAtom(display, "UTF8_STRING", False)),
        string(XInternAtom(display, "STRING", False)),
        targets(XInternAtom(display, "TARGETS", False)),
        atom(XInternAtom(display, "ATOM", False)),
        paste_property(XInternAtom(display, "TSL_PASTE", False)) {}
};

// A small client: the text each of its windows offers, the selection
// requests it answered, and every other event it read.
struct SelectionClient {
  Display* display;
  SelectionAtoms atoms;
  std::map<Window, std::string> offers;  // owner window -> its text
  std::vector<XSelectionRequestEvent> answered;
  std::vector<XEvent> others;

  explicit SelectionClient(Display* d) : display(d), atoms(d) {}

  // Ctrl+C: take the selection and remember the text to hand out.
  bool copy(Window owner, Atom selection, const std::string& text) {
    offers[owner] = text;
    XSetSelectionOwner(display, selection, owner, CurrentTime);
    return XGetSelectionOwner(display, selection) == owner;
  }

  void answer(const XSelectionRequestEvent& request) {
    answered.push_back(request);
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    auto offer = offers.find(request.owner);
    if (offer != offers.end()) {
      const std::string& text = offer->second;
      if (request.target == atoms.targets) {
        long list[] = {long(atoms.targets), long(atoms.utf8_string)};
        XChangeProperty(display, request.requestor, request.property, atoms.atom, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(list), 2);
        reply.xselection.property = request.property;
      } else if (request.target == atoms.utf8_string) {
        XChangeProperty(display, request.requestor, request.property, atoms.utf8_string, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                        int(text.size()));
        reply.xselection.property = request.property;
      }
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
  }

  // Reads the events already queued, answering requests on the way, until
  // `done` holds for one; that event, or nothing.
  std::optional<XEvent> pump_pending(const std::function<bool(const XEvent&)>& done) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == SelectionRequest) {
        answer(event.xselectionrequest);
      } else {
        others.push_back(event);
      }
      if (done(event)) return event;
    }
    return std::nullopt;
  }

  // Reads events for up to `milliseconds`, answering requests on the way,
  // until `done` holds for an event read; the event, or nothing.
  std::optional<XEvent> pump_until(const std::function<bool(const XEvent&)>& done,
                                   int milliseconds = 5000) {
    std::optional<XEvent> found;
    tsltest::wait_until([&] { return (found = pump_pending(done)).has_value(); },
                        std::chrono::milliseconds(milliseconds));
    return found;
  }

  // Reads events, answering requests on the way, until `condition` holds
  // (or `milliseconds` pass); whether it held.
  bool pump_while_waiting(const std::function<bool()>& condition, int milliseconds = 5000) {
    return tsltest::wait_until([&] {
      pump_pending([](const XEvent&) { return false; });
      return condition();
    }, std::chrono::milliseconds(milliseconds));
  }

  // Answers every request the server has sent so far and reads every event
  // it has queued: the events that earlier requests caused arrive before
  // the reply to XSync.
  void drain() {
    XSync(display, False);
    pump_pending([](const XEvent&) { return false; });
  }

  // Ctrl+V: the selection's text in `target`, or nothing when the
  // conversion was refused (or no answer came).
  std::optional<std::string> paste(Window requestor, Atom selection, Atom target,
                                   Atom* type_out = nullptr, int* format_out = nullptr) {
    XConvertSelection(display, selection, target, atoms.paste_property, requestor, CurrentTime);
    XFlush(display);
    auto notify = pump_until([&](const XEvent& event) {
      return event.type == SelectionNotify && event.xselection.requestor == requestor &&
             event.xselection.selection == selection;
    });
    if (!notify || notify->xselection.property == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, requestor, notify->xselection.property, 0, 1 << 20, True,
                           AnyPropertyType, &type, &format, &items, &after, &data) != Success) {
      return std::nullopt;
    }
    if (type_out) *type_out = type;
    if (format_out) *format_out = format;
    std::string bytes;
    if (data) {
      const size_t unit = format == 32 ? sizeof(long) : size_t(format / 8);
      bytes.assign(reinterpret_cast<char*>(data), items * unit);
      XFree(data);
    }
    return bytes;
  }

  // The atoms of a format-32 answer (TARGETS).
  static std::vector<Atom> atoms_of(const std::string& bytes) {
    std::vector<Atom> out;
    for (size_t i = 0; i + sizeof(long) <= bytes.size(); i += sizeof(long)) {
      long value;
      std::memcpy(&value, bytes.data() + i, sizeof(long));
      out.push_back(Atom(value));
    }
    return out;
  }

  size_t count_others(int type, Window window) const {
    size_t n = 0;
    for (const XEvent& event : others) n += event.type == type && event.xany.window == window;
    return n;
  }
};

// Two windows of one connection, an owner and a requestor, and the client
// that drives the pattern on them: what every selection test starts from.
class SelectionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    owner = make_window(display, 60, 40);
    requestor = make_window(display, 60, 40);
    ASSERT_NE(owner, 0u);
    ASSERT_NE(requestor, 0u);
    client = std::make_unique<SelectionClient>(display);
  }
  void TearDown() override {
    client.reset();
    XCloseDisplay(display);
  }

  Display* display = nullptr;
  Window owner = 0;
  Window requestor = 0;
  std::unique_ptr<SelectionClient> client;
};

}  // namespace x11test

// CLIPBOARD and the Windows clipboard: text that Windows programs put there
// is pasted through the selection protocol, text a window offers through
// the protocol reaches Windows programs, and an owner hears when another
// program takes the clipboard. "Another program" is this test through the
// Win32 calls (on a window of its own, as a program would) and, where it
// matters that the other side is a process of its own, x11_clipboard_helper.
// GoogleTest first: Xlib defines None as a macro, which gtest uses as a name.
#include <gtest/gtest.h>

#include <windows.h>

#include "x11/tests/x11_selection_support.h"
#include "x11/tests/x11_test_support.h"
#include "x11/tests/x11_win32_support.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include "tests/support/wait.h"

namespace {

using x11test::SelectionClient;

// The Windows clipboard as another program uses it.
class Win32Clipboard {
 public:
  Win32Clipboard()
      : hwnd_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr)) {}
  ~Win32Clipboard() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  HWND hwnd() const { return hwnd_; }

  // Empties the clipboard into this program's window and, unless `text` is
  // null, puts the text there.
  bool set(const wchar_t* text) {
    if (!open(hwnd_)) return false;
    EmptyClipboard();
    bool done = true;
    if (text) {
      const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
      HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
      std::memcpy(GlobalLock(memory), text, bytes);
      GlobalUnlock(memory);
      done = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    CloseClipboard();
    return done;
  }

  static std::optional<std::wstring> get() {
    if (!open(nullptr)) return std::nullopt;
    std::optional<std::wstring> text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
        text = units;
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
    return text;
  }

 private:
  static bool open(HWND hwnd) {
    return tsltest::wait_until([&] { return OpenClipboard(hwnd) != 0; }, std::chrono::seconds(1));
  }
  HWND hwnd_;
};

std::string hex_of(const std::string& bytes) {
  std::string out;
  char pair[3];
  for (unsigned char byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    out += pair;
  }
  return out;
}

// The UTF-8 of a text's Windows form: "\r\n" for each "\n".
std::string windows_utf8(const std::string& x_text) {
  std::string out;
  for (char c : x_text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class ClipboardTest : public x11test::SelectionFixture {
 protected:
  void SetUp() override {
    SelectionFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(other.hwnd(), nullptr);
  }

  // Runs x11_clipboard_helper.exe and waits for it while this thread
  // keeps reading its events, as a program's event loop would: the
  // helper's clipboard calls send messages to this thread's windows.
  int helper(const char* verb, const std::string& text) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring program(path);
    program = program.substr(0, program.find_last_of(L"\\/") + 1) + L"x11_clipboard_helper.exe";
    std::string arguments = std::string(verb) + " " + hex_of(text);
    std::wstring command = L"\"" + program + L"\" " + std::wstring(arguments.begin(), arguments.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
      return -1;
    }
    CloseHandle(info.hThread);
    DWORD code = DWORD(-2);
    for (int waited = 0; waited < 20000; waited += 10) {
      if (WaitForSingleObject(info.hProcess, 10) == WAIT_OBJECT_0) {
        GetExitCodeProcess(info.hProcess, &code);
        break;
      }
      client->pump_pending([](const XEvent&) { return false; });
    }
    CloseHandle(info.hProcess);
    return int(code);
  }

  // The SelectionClear of `window`, also when the event loop of helper()
  // has read it already.
  std::optional<XEvent> wait_for_clear(Window window) {
    auto is_clear = [&](const XEvent& event) {
      return event.type == SelectionClear && event.xselectionclear.window == window &&
             event.xselectionclear.selection == client->atoms.clipboard;
    };
    for (const XEvent& event : client->others)
      if (is_clear(event)) return event;
    return client->pump_until(is_clear);
  }

  Win32Clipboard other;
};

// Texts with their two forms: UTF-16 with "\r\n" on the Windows side,
// UTF-8 with "\n" on the X side. The emoji is a surrogate pair in UTF-16.
struct TwoForms {
  const wchar_t* windows;
  const char* x;
};
const TwoForms kTexts[] = {
    {L"C:\\Users\\me\\photos\\IMG_0001.jpg", "C:\\Users\\me\\photos\\IMG_0001.jpg"},
    {L"caf\u00e9",                           "caf\xc3\xa9"},
    {L"\u6f22\u5b57",                        "\xe6\xbc\xa2\xe5\xad\x97"},
    {L"smile \xD83D\xDE00 end",              "smile \xf0\x9f\x98\x80 end"},
    {L"one\r\ntwo\r\n",                      "one\ntwo\n"},
};

TEST_F(ClipboardTest, TextFromWindowsIsPastedThroughTheSelection) {
  for (const TwoForms& text : kTexts) {
    ASSERT_TRUE(other.set(text.windows));
    // No window of ours owns it: the Windows clipboard answers.
    EXPECT_EQ(XGetSelectionOwner(display, client->atoms.clipboard), Window(None));
    Atom type = None;
    int format = 0;
    auto pasted = client->paste(requestor, client->atoms.clipboard, client->atoms.utf8_string,
                                &type, &format);
    ASSERT_TRUE(pasted.has_value()) << text.x;
    EXPECT_EQ(*pasted, text.x);
    EXPECT_EQ(type, client->atoms.utf8_string);
    EXPECT_EQ(format, 8);
  }
  // The same text in the other forms a requestor may ask for.
  ASSERT_TRUE(other.set(L"caf\u00e9 \u6f22"));
  Atom type = None;
  EXPECT_EQ(client->paste(requestor, client->atoms.clipboard, client->atoms.string, &type)
                .value_or("(none)"),
            "caf\xe9 ?");
  EXPECT_EQ(type, client->atoms.string);
  auto targets = client->paste(requestor, client->atoms.clipboard, client->atoms.targets, &type);
  ASSERT_TRUE(targets.has_value());
  EXPECT_EQ(type, client->atoms.atom);
  EXPECT_EQ(SelectionClient::atoms_of(*targets),
            (std::vector<Atom>{client->atoms.targets, client->atoms.utf8_string,
                               client->atoms.string}));
  // Text in no form asked for, or no text at all: refused.
  EXPECT_FALSE(client->paste(requestor, client->atoms.clipboard,
                             XInternAtom(display, "image/png", False)));
  ASSERT_TRUE(other.set(nullptr));
  EXPECT_FALSE(client->paste(requestor, client->atoms.clipboard, client->atoms.utf8_string));
}

TEST_F(ClipboardTest, TextOfferedByAWindowReachesWindowsPrograms) {
  HWND owner_hwnd = x11test::hwnd_of(owner);
  ASSERT_NE(owner_hwnd, nullptr);
  for (const TwoForms& text : kTexts) {
    const DWORD before = GetClipboardSequenceNumber();
    ASSERT_TRUE(client->copy(owner, client->atoms.clipboard, text.x));
    // The owner's event loop answers the layer's request for the text,
    // which the layer then puts on the Windows clipboard.
    client->pump_while_waiting(
        [&] { return GetClipboardSequenceNumber() != before && GetClipboardOwner() == owner_hwnd; });
    EXPECT_EQ(GetClipboardOwner(), owner_hwnd);
    EXPECT_EQ(Win32Clipboard::get().value_or(L"(none)"), text.windows) << text.x;
    // A program of its own reads it too, while this one keeps running.
    EXPECT_EQ(helper("expect", windows_utf8(text.x)), 0) << text.x;
    // Another window of this client pastes it from the owner itself.
    EXPECT_EQ(client->paste(requestor, client->atoms.clipboard, client->atoms.utf8_string)
                  .value_or("(none)"),
              text.x);
  }
  // What was copied outlives the owner's window.
  XDestroyWindow(display, owner);
  const TwoForms& last = kTexts[sizeof kTexts / sizeof kTexts[0] - 1];
  EXPECT_EQ(Win32Clipboard::get().value_or(L"(none)"), last.windows);
  EXPECT_EQ(helper("expect", windows_utf8(last.x)), 0);
}

TEST_F(ClipboardTest, AnotherProgramTakingTheClipboardClearsTheOwner) {
  // Within this process, on a window of the other program's own ...
  ASSERT_TRUE(client->copy(owner, client->atoms.clipboard, "mine"));
  client->pump_while_waiting([&] { return GetClipboardOwner() == x11test::hwnd_of(owner); });
  ASSERT_TRUE(other.set(L"theirs"));
  auto clear = wait_for_clear(owner);
  ASSERT_TRUE(clear.has_value());
  EXPECT_EQ(XGetSelectionOwner(display, client->atoms.clipboard), Window(None));
  EXPECT_EQ(client->paste(requestor, client->atoms.clipboard, client->atoms.utf8_string)
                .value_or("(none)"),
            "theirs");

  // ... and from a process of its own. The second window is the owner now.
  ASSERT_TRUE(client->copy(requestor, client->atoms.clipboard, "mine again"));
  client->pump_while_waiting([&] { return GetClipboardOwner() == x11test::hwnd_of(requestor); });
  const std::string theirs = "\xe6\xbc\xa2 \xf0\x9f\x98\x80";
  ASSERT_EQ(helper("set", theirs), 0);
  clear = wait_for_clear(requestor);
  ASSERT_TRUE(clear.has_value());
  EXPECT_EQ(client->count_others(SelectionClear, owner), 1u);  // only the first loss
  EXPECT_EQ(XGetSelectionOwner(display, client->atoms.clipboard), Window(None));
  EXPECT_EQ(client->paste(owner, client->atoms.clipboard, client->atoms.utf8_string)
                .value_or("(none)"),
            theirs);
}

// The owner answers the layer's request only at its next event; if another
// program took the clipboard in between, that program's text stays.
TEST_F(ClipboardTest, AnAnswerAfterTheLossLeavesTheOtherProgramsText) {
  ASSERT_TRUE(client->copy(owner, client->atoms.clipboard, "too late"));
  ASSERT_TRUE(other.set(L"theirs"));
  // The loss, and before it the late request, which the owner answers.
  client->pump_until([&](const XEvent& event) {
    return event.type == SelectionClear && event.xselectionclear.window == owner;
  });
  client->drain();
  EXPECT_EQ(Win32Clipboard::get().value_or(L"(none)"), L"theirs");
  EXPECT_EQ(client->count_others(SelectionClear, owner), 1u);
  EXPECT_EQ(XGetSelectionOwner(display, client->atoms.clipboard), Window(None));
}

}  // namespace

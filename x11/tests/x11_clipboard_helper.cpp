// Another program on the Windows clipboard, for x11_clipboard_test:
//   set HEX     puts the UTF-8 text HEX (two hex digits a byte) on the
//               clipboard as CF_UNICODETEXT, owned by a window of its own;
//   expect HEX  exits 0 when the clipboard's CF_UNICODETEXT is that text,
//               1 when it is another text, 2 when there is none.
// Hex keeps the text clear of the command line's code page.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include "tests/support/wait.h"

namespace {

std::wstring text_of_hex(const char* hex) {
  std::string bytes;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
    const char pair[3] = {hex[i], hex[i + 1], 0};
    bytes += char(std::strtol(pair, nullptr, 16));
  }
  if (bytes.empty()) return std::wstring();
  const int units = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  std::wstring text(size_t(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), &text[0], units);
  return text;
}

// Another program may hold the clipboard open for a moment.
bool open_clipboard(HWND hwnd) {
  return tsltest::wait_until([&] { return OpenClipboard(hwnd) != 0; }, std::chrono::seconds(1));
}

int set(const std::wstring& text) {
  HWND hwnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (!hwnd || !open_clipboard(hwnd)) return 2;
  EmptyClipboard();
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(GlobalLock(memory), text.c_str(), bytes);
  GlobalUnlock(memory);
  const bool done = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  CloseClipboard();
  return done ? 0 : 2;
}

int expect(const std::wstring& text) {
  if (!open_clipboard(nullptr)) return 2;
  int result = 2;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
      result = text == units ? 0 : 1;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 3;
  const std::wstring text = text_of_hex(argv[2]);
  if (std::strcmp(argv[1], "set") == 0) return set(text);
  if (std::strcmp(argv[1], "expect") == 0) return expect(text);
  return 3;
}

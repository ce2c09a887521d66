// Windows side of stdout_mode.h.
#include "platform/stdout_mode.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

void tsl_platform_stdout_binary() {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

// Implementation note: _isatty is true for every character device, NUL
// among them; only a console answers GetConsoleMode.
bool tsl_platform_stdout_is_terminal() {
    if (!_isatty(_fileno(stdout))) return false;
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))), &mode) != 0;
}

unsigned tsl_platform_console_code_page() { return GetConsoleOutputCP(); }

// Implementation note: a write to a pipe whose reader is gone fails with
// ERROR_NO_DATA and the runtime's write returns -1; nothing is raised, so
// there is nothing to switch off.
void tsl_platform_survive_closed_pipe() {}

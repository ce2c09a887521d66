// Windows side of stdout_mode.h.
#include "platform/stdout_mode.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

void tsl_platform_stdout_binary() {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

// Implementation note: a write to a pipe whose reader is gone fails with
// ERROR_NO_DATA and the runtime's write returns -1; nothing is raised, so
// there is nothing to switch off.
void tsl_platform_survive_closed_pipe() {}

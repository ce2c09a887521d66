// Windows side of stdout_mode.h.
#include "platform/stdout_mode.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

void tsl_platform_stdout_binary() {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

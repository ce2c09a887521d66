// POSIX side of stdout_mode.h: streams are bytes already.
#include "platform/stdout_mode.h"

#include <csignal>

#include <unistd.h>

void tsl_platform_stdout_binary() {}

bool tsl_platform_stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

unsigned tsl_platform_console_code_page() { return 0; }

void tsl_platform_survive_closed_pipe() { std::signal(SIGPIPE, SIG_IGN); }

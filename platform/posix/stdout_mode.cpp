// POSIX side of stdout_mode.h: streams are bytes already.
#include "platform/stdout_mode.h"

#include <csignal>

void tsl_platform_stdout_binary() {}

void tsl_platform_survive_closed_pipe() { std::signal(SIGPIPE, SIG_IGN); }

// POSIX side of stdout_mode.h: streams are bytes already.
#include "platform/stdout_mode.h"

void tsl_platform_stdout_binary() {}

// Standard output as plain bytes. The Windows C runtime writes every "\n"
// as CRLF; output whose line ends are part of its format (CSV records end
// in CRLF) or that should read the same in both builds switches that off.
#pragma once

// Stops the C runtime from translating line ends on standard output, before
// anything is written there. Nothing to do on POSIX.
void tsl_platform_stdout_binary();

// Whether standard output is a terminal (on Windows a console), where a
// name's control characters would act instead of being shown.
bool tsl_platform_stdout_is_terminal();

// The code page the console writes standard output in (65001: UTF-8), or
// 0 where there is none and the locale tells the terminal's encoding
// (POSIX).
unsigned tsl_platform_console_code_page();

// A write to a pipe whose reader has gone fails with an error instead of
// ending the process: a window whose report nobody reads any more must keep
// working. POSIX ignores SIGPIPE for this; Windows has no such signal.
void tsl_platform_survive_closed_pipe();

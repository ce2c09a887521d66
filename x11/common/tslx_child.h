// tslx_child.h - the Windows display layer's child-process registry.
//
// A waitpid/kill-shaped way to watch and stop child processes by process id
// on Windows. The registry owns the process handles it is given and closes
// each one when its child is reaped. Windows build only.
#pragma once

#ifdef _WIN32

#ifdef __cplusplus
extern "C" {
#endif

// Registers (or replaces) the process handle of child `pid`. Returns 0.
int tsl_win32_register_child(int pid, void* process_handle);
// pid when the child has exited (status gets the low 8 bits of its exit
// code), 0 while it runs, -1 when pid is not registered or cannot be read.
int tsl_win32_child_exited(int pid, int* status);
// 0 when termination was requested, -1 otherwise.
int tsl_win32_kill_child(int pid);

#ifdef __cplusplus
}
#endif

#endif  // _WIN32

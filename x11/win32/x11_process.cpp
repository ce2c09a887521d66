// x11_process.cpp - the child-process registry of the Win32 layer.
//
// A waitpid/kill-shaped interface over process handles. The registry owns
// every handle it holds and closes it when the child is reaped.
#include "x11_internal.h"

#include "tslx_child.h"

using namespace tslx;

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
}

extern "C" {

int tsl_win32_register_child(int pid, void* process_handle) {
  Lock lock(g_mu);
  // A replaced handle is the caller's to close.
  g_children[pid] = static_cast<HANDLE>(process_handle);
  return 0;
}

int tsl_win32_child_exited(int pid, int* status) {
  Lock lock(g_mu);
  auto child = g_children.find(pid);
  if (child == g_children.end()) return -1;
  DWORD code = 0;
  if (!GetExitCodeProcess(child->second, &code)) return -1;
  if (code == STILL_ACTIVE) return 0;
  if (status) *status = int(code & 0xFF);
  CloseHandle(child->second);
  g_children.erase(child);
  return pid;
}

int tsl_win32_kill_child(int pid) {
  Lock lock(g_mu);
  auto child = g_children.find(pid);
  if (child != g_children.end()) {
    // The entry stays so that a later poll reaps the child and its handle.
    return TerminateProcess(child->second, 1) ? 0 : -1;
  }
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid));
  if (!process) return -1;
  const BOOL done = TerminateProcess(process, 1);
  CloseHandle(process);
  return done ? 0 : -1;
}

}  // extern "C"

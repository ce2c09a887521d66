// The child-process registry of the Win32 display layer, with real child
// processes of a small helper program.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tslx_child.h"
#include "tests/support/wait.h"

namespace {

// Starts real helper processes and checks how the registry polls, reaps and kills them by process
// id. Each test spawns a child, usually hands its handle to the registry, then polls until an exit
// status arrives. The tests close only the handles the registry does not hold: one never
// registered and one that was replaced.
struct Child {
  int pid = 0;
  HANDLE handle = nullptr;
};

// Starts x11_child_helper.exe from this program's directory.
Child spawn(const std::wstring& arguments) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring helper(path);
  // Keeps everything up to and including the last separator; with no separator, npos + 1 wraps to
  // 0 and only the bare file name remains.
  helper = helper.substr(0, helper.find_last_of(L"\\/") + 1) + L"x11_child_helper.exe";
  std::wstring command = L"\"" + helper + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
  if (!CreateProcessW(helper.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return Child{};
  }
  CloseHandle(info.hThread);
  return Child{int(info.dwProcessId), info.hProcess};
}

// Polls until the child is reaped (or about ten seconds have passed).
int poll_until_reaped(int pid, int* status) {
  int result = 0;
  // Zero means still running, so both a pid and -1 end the wait; a timeout returns 0.
  tsltest::wait_until([&] { return (result = tsl_win32_child_exited(pid, status)) != 0; },
                      std::chrono::seconds(10));
  return result;
}

TEST(ChildRegistry, PollsRunningAndExitedChildren) {
  Child child = spawn(L"sleep 300");
  ASSERT_NE(child.handle, nullptr);
  EXPECT_EQ(tsl_win32_register_child(child.pid, child.handle), 0);
  int status = 77;
  EXPECT_EQ(tsl_win32_child_exited(child.pid, &status), 0);
  EXPECT_EQ(status, 77) << "left alone while the child runs";
  EXPECT_EQ(poll_until_reaped(child.pid, &status), child.pid);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(tsl_win32_child_exited(child.pid, &status), -1) << "reaped once only";

  Child coded = spawn(L"exit 0x1234");
  ASSERT_NE(coded.handle, nullptr);
  tsl_win32_register_child(coded.pid, coded.handle);
  EXPECT_EQ(poll_until_reaped(coded.pid, &status), coded.pid);
  EXPECT_EQ(status, 0x34) << "the low eight bits of the exit code";
  EXPECT_EQ(tsl_win32_child_exited(424242, nullptr), -1);
}

TEST(ChildRegistry, KillsRegisteredAndUnregisteredChildren) {
  Child registered = spawn(L"sleep 20000");
  ASSERT_NE(registered.handle, nullptr);
  tsl_win32_register_child(registered.pid, registered.handle);
  EXPECT_EQ(tsl_win32_kill_child(registered.pid), 0);
  // Starts at a value that differs from the expected 1, so a status left unwritten would fail the
  // check.
  int status = -5;
  EXPECT_EQ(poll_until_reaped(registered.pid, &status), registered.pid);
  EXPECT_EQ(status, 1);

  // Never registered, so the test waits on the handle and reads the exit code itself.
  Child stranger = spawn(L"sleep 20000");
  ASSERT_NE(stranger.handle, nullptr);
  EXPECT_EQ(tsl_win32_kill_child(stranger.pid), 0);
  EXPECT_EQ(WaitForSingleObject(stranger.handle, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(stranger.handle, &code);
  EXPECT_EQ(code, 1u);
  CloseHandle(stranger.handle);

  // Process ids are multiples of four; this one names no process.
  EXPECT_EQ(tsl_win32_kill_child(0x7FFFFFF1), -1);
}

TEST(ChildRegistry, RegisteringAgainKeepsTheSecondHandle) {
  Child first = spawn(L"sleep 20000");
  // Exits with 7 while the first child still sleeps, so a status of 7 under the first pid can only
  // come from the second handle.
  Child second = spawn(L"exit 7");
  ASSERT_NE(first.handle, nullptr);
  ASSERT_NE(second.handle, nullptr);
  const int pid = first.pid;
  tsl_win32_register_child(pid, first.handle);
  tsl_win32_register_child(pid, second.handle);
  int status = 0;
  EXPECT_EQ(poll_until_reaped(pid, &status), pid);
  EXPECT_EQ(status, 7);
  // The replaced handle stayed with the caller.
  TerminateProcess(first.handle, 0);
  CloseHandle(first.handle);
}

}  // namespace

// Win32 side of desktop.h: CreateProcessW with one quoted command line, and
// one thread per child that owns its process handle and closes it once the
// child has ended, as the POSIX side's waitpid thread reaps its child.
#include <windows.h>

#include <cstdlib>
#include <thread>

#include "platform/command_line.h"
#include "platform/desktop.h"
#include "platform/utf.h"
#include "platform/win32/error_text.h"

std::uint32_t tsl_desktop_double_click_ms() { return GetDoubleClickTime(); }

namespace {

// The handle is the watcher's alone: it waits on it for the child to end
// and then closes it, and with the last handle gone the system lets go of
// the finished process.
void watch(HANDLE process) {
    std::thread([process] {
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
    }).detach();
}

}  // namespace

bool tsl_desktop_start(const std::vector<std::string>& args, std::string& error, int* child_id) {
    if (args.empty() || args[0].empty()) {
        error = "no program to start";
        return false;
    }
    std::wstring command = fs_widen(tsl_windows_command_line(args));
    std::vector<wchar_t> writable(command.begin(), command.end());  // CreateProcessW may write to it
    writable.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No handle is inherited: the child's standard streams are its own
    // console's, never the pipe that carries our report.
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        error = "cannot start " + args[0] + ": " + tsl_win32_error_text(GetLastError());
        return false;
    }
    CloseHandle(process.hThread);
    if (child_id != nullptr) *child_id = static_cast<int>(process.dwProcessId);
    watch(process.hProcess);
    return true;
}

bool tsl_desktop_child_reaped(int child_id) {
    // A finished process stays open to OpenProcess for as long as anyone
    // holds a handle to it; once the last one is closed its id names nothing.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(child_id));
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    CloseHandle(process);
    return false;
}

std::string tsl_desktop_file_path(const std::string& file) {
    // The scan's paths are as the user typed them (often /tmp/... under
    // wine, or relative) with "/" between the names the walk added.
    // GetFullPathNameW makes them whole and turns every "/" into "\\"; the
    // codec carries every UTF-16 unit of the name both ways.
    std::wstring wide = fs_widen(file);
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    }
    full.resize(length > 0 && length < full.size() ? length : 0);
    if (full.empty()) {
        // No whole path (too long for the call): the separators at least.
        for (wchar_t& unit : wide)
            if (unit == L'/') unit = L'\\';
        full = wide;
    }
    return fs_narrow(full);
}

bool tsl_desktop_show_file(const std::string& file, const std::string& /*folder*/, std::string& error) {
    return tsl_desktop_start({"explorer.exe", "/select,", tsl_desktop_file_path(file)}, error);
}

bool tsl_desktop_open_folder(const std::string& folder, std::string& error) {
    return tsl_desktop_start({"explorer.exe", tsl_desktop_file_path(folder)}, error);
}

std::string tsl_desktop_environment(const char* name) {
    const wchar_t* value = _wgetenv(fs_widen(name).c_str());
    return value != nullptr ? fs_narrow(value) : "";
}

unsigned long tsl_desktop_process_id() { return GetCurrentProcessId(); }

std::string tsl_desktop_host_name() {
    wchar_t name[256] = {};
    DWORD size = sizeof name / sizeof name[0];
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return "";
    return fs_narrow(std::wstring(name, size));
}

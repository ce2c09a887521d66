// NtOpenFile, which alone of the system's calls opens a name relative to an
// open directory handle: the Win32 side's openat. Resolved from ntdll at the
// first use, since the toolchain has no import for it; null where ntdll
// does not export it. The other native calls the platform layer makes are
// resolved the same way.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <string>

// A function of ntdll by name, null where it does not export it: the
// toolchain has import entries for few of the native calls.
template <typename Fn>
Fn tsl_ntdll_function(const char* name) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    FARPROC proc = ntdll ? GetProcAddress(ntdll, name) : nullptr;
    Fn typed = nullptr;
    static_assert(sizeof typed == sizeof proc, "function pointers of one size");
    std::memcpy(&typed, &proc, sizeof typed);
    return typed;
}

typedef LONG(NTAPI* TslNtOpenFileFn)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, ULONG, ULONG);

inline TslNtOpenFileFn tsl_nt_open_file() {
    static TslNtOpenFileFn fn = tsl_ntdll_function<TslNtOpenFileFn>("NtOpenFile");
    return fn;
}

// Opens name inside the open directory parent; the NTSTATUS of the open
// (negative on failure), or STATUS_NOT_IMPLEMENTED (0xC0000002) without
// NtOpenFile or for a name too long for one counted string.
inline LONG tsl_nt_open_relative(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG options,
                                 HANDLE* opened) {
    TslNtOpenFileFn open = tsl_nt_open_file();
    if (!open || name.empty() || name.size() * sizeof(WCHAR) >= 0xfff0) return static_cast<LONG>(0xC0000002u);
    UNICODE_STRING object_name;
    object_name.Buffer = const_cast<PWSTR>(name.c_str());
    object_name.Length = static_cast<USHORT>(name.size() * sizeof(WCHAR));
    object_name.MaximumLength = object_name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, parent, nullptr);
    IO_STATUS_BLOCK io;
    *opened = nullptr;
    return open(opened, access, &attributes, &io, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, options);
}

// Wine's ntdll exports its version; Windows' never has.
#include <windows.h>

#include "platform/wine.h"

bool tsl_under_wine() {
    static const bool under = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return under;
}

// UTF-8 and UTF-16 conversion, the one codec of the tree: every text that
// crosses into a wide Win32 call or back (file names, display text, key
// text, the command line) goes through it, so a name reads the same in the
// scan, on the screen and in a screenshot's path.
#pragma once

#include <string>

// Unpaired surrogates (legal in Windows names) travel through UTF-8 as their
// three-byte forms so that every name read can be opened again. Otherwise
// the conversion is the system's (MultiByteToWideChar, WideCharToMultiByte):
// bytes that are no UTF-8 become U+FFFD, one for each sequence begun, so
// text is measured and drawn as the system would. The "fs" in the names says
// why the codec is the tree's own: file names must survive the round trip.
// Where wchar_t is 32 bits wide (POSIX) a code point is one unit.
std::wstring fs_widen(const std::string& text);
std::string fs_narrow(const std::wstring& text);

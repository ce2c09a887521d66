// A stand-in for a started program: writes the arguments it was given
// (without its own name), each as UTF-8 followed by a NUL byte, to the file
// named by ARG_RECORDER_FILE, so a test can see exactly what arrived. Built
// for both systems; on Windows its arguments come through wmain as UTF-16.
// Natively a start that left SIGPIPE ignored adds "(SIGPIPE ignored)" after
// the arguments: a program must not inherit what only its starter wanted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/utf.h"

int wmain(int argc, wchar_t** argv) {
    const wchar_t* target = _wgetenv(L"ARG_RECORDER_FILE");
    if (target == nullptr) return 2;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(fs_narrow(argv[i]));
    // Written under another name first, so a reader never sees half a record.
    const std::wstring partial = std::wstring(target) + L".part";
    std::FILE* out = _wfopen(partial.c_str(), L"wb");
#else
int main(int argc, char** argv) {
    const char* target = std::getenv("ARG_RECORDER_FILE");
    if (target == nullptr) return 2;
    std::vector<std::string> args(argv + 1, argv + argc);
    struct sigaction inherited {};
    if (sigaction(SIGPIPE, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
        args.push_back("(SIGPIPE ignored)");
    const std::string partial = std::string(target) + ".part";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
#endif
    if (out == nullptr) return 1;
    for (const std::string& arg : args) {
        std::fwrite(arg.data(), 1, arg.size(), out);
        std::fputc('\0', out);
    }
    if (std::fclose(out) != 0) return 1;
#ifdef _WIN32
    return _wrename(partial.c_str(), target) == 0 ? 0 : 1;
#else
    return std::rename(partial.c_str(), target) == 0 ? 0 : 1;
#endif
}

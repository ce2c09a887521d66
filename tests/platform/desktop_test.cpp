// Starting another program: every argument arrives whole whatever it holds,
// no shell reads it, a missing program is reported, and the finished child
// is reaped so nothing is left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.h"
#include "platform/services.h"
#include "platform/utf.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

// The recorder's path as this build's programs name it.
std::string recorder() {
    std::string path = ARG_RECORDER;
#ifdef _WIN32
    // Under wine the build tree is on drive Z:, the root of the Linux tree.
    if (!path.empty() && path[0] == '/') {
        for (char& c : path) c = c == '/' ? '\\' : c;
        path = "Z:" + path;
    }
#endif
    return path;
}

// The recorder's file once it is complete, split at its NUL bytes.
bool read_record(const std::string& path, std::vector<std::string>& args) {
    std::FILE* in = nullptr;
    if (!tsltest::wait_until([&] { return (in = tsl_platform_fopen(path, "rb")) != nullptr; },
                             std::chrono::seconds(10)))
        return false;
    std::string data;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) data.append(buffer, got);
    std::fclose(in);
    args.clear();
    size_t start = 0;
    for (size_t end; (end = data.find('\0', start)) != std::string::npos; start = end + 1)
        args.push_back(data.substr(start, end - start));
    return true;
}

// True once the child with this id has been reaped by the watcher. (Not
// waitpid here: this test would then do the reaping itself.)
bool reaped(int pid) {
    return tsltest::wait_until([&] { return tsl_desktop_child_reaped(pid); }, std::chrono::seconds(10));
}

TEST(DesktopStart, ArgumentsArriveWholeAndTheChildIsReaped) {
    const tsltest::TempDir temp("tsl-desktop-test");
    ASSERT_TRUE(temp.ok());
    const std::string& dir = temp.path();
    const std::vector<std::vector<std::string>> cases = {
        {"/tmp/x/plain.txt"},
        {"/tmp/x/a b \"q\" & ; .txt"},
        {"& echo broken > " + dir + "/shell-ran", "; touch " + dir + "/shell-ran", "`id`", "$(id)", "|"},
        {"C:\\dir with space\\", "\\\"", "", "Ωmega шот ü"},
    };
    int number = 0;
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        const std::string record = dir + "/record" + std::to_string(++number);
        tsltest::ScopedEnv target("ARG_RECORDER_FILE", record.c_str());
        std::vector<std::string> command{recorder()};
        command.insert(command.end(), args.begin(), args.end());
        std::string error;
        int pid = 0;
        ASSERT_TRUE(tsl_desktop_start(command, error, &pid)) << error;
        EXPECT_GT(pid, 0);
        std::vector<std::string> got;
        ASSERT_TRUE(read_record(record, got)) << "the recorder wrote nothing";
        EXPECT_EQ(got, args);
        EXPECT_TRUE(reaped(pid)) << "the finished child was not reaped";
        std::remove(record.c_str());
    }
    EXPECT_EQ(tsl_platform_fopen(dir + "/shell-ran", "rb"), nullptr) << "a shell read the arguments";
}

TEST(DesktopStart, MissingProgramIsReported) {
    const struct {
        std::vector<std::string> command;
        std::string error_start;
    } cases[] = {
        {{"no-such-program-for-heapscout-tests", "x"}, "cannot start no-such-program-for-heapscout-tests: "},
        {{}, "no program to start"},
        {{"", "x"}, "no program to start"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(tsl_desktop_start(c.command, error));
        EXPECT_EQ(error.substr(0, c.error_start.size()), c.error_start);
        EXPECT_GT(error.size(), c.error_start.size() - 1);
    }
}

// The path another program is given for a scanned file: on Windows whole,
// with the system's separator only, and with the name's own UTF-16 units,
// an unpaired one included; on POSIX as the scan has it.
TEST(DesktopFilePath, SystemSeparatorAndTheExactName) {
    const std::string lone_surrogate = "\xED\xA0\x80";  // U+D800 alone, legal in Windows names
    const struct {
        const char* name;
        std::string path;
        std::string windows;  // what Windows names it
    } cases[] = {
        {"a typed Windows folder, names joined by the walk", "C:\\tmp\\trees\\basic/a/b/c/f5",
         "C:\\tmp\\trees\\basic\\a\\b\\c\\f5"},
        {"forward slashes only", "C:/data/x.bin", "C:\\data\\x.bin"},
        {"characters outside ASCII", "C:\\d/\xCE\xA9mega \xF0\x9F\x98\x80.png",
         "C:\\d\\\xCE\xA9mega \xF0\x9F\x98\x80.png"},
        {"a name that is no valid UTF-16", "C:\\d/x" + lone_surrogate + "y.bin", "C:\\d\\x" + lone_surrogate + "y.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        EXPECT_EQ(tsl_desktop_file_path(c.path), c.windows);
        EXPECT_EQ(fs_widen(tsl_desktop_file_path(c.path)), fs_widen(c.windows));
#else
        EXPECT_EQ(tsl_desktop_file_path(c.path), c.path);
#endif
    }
}

TEST(DesktopSettings, DoubleClickTimeAndEnvironment) {
    const std::uint32_t ms = tsl_desktop_double_click_ms();
    EXPECT_GE(ms, 100u);
    EXPECT_LE(ms, 5000u);
    const std::string text = "/tmp/Ωmega & ; x";
#ifdef _WIN32
    // Set the way a parent process would: in UTF-16. The narrow setter
    // would take the bytes in the ANSI code page.
    _wputenv_s(L"TSL_DESKTOP_TEST_VALUE", fs_widen(text).c_str());
#else
    tsltest::set_env("TSL_DESKTOP_TEST_VALUE", text.c_str());
#endif
    EXPECT_EQ(tsl_desktop_environment("TSL_DESKTOP_TEST_VALUE"), text);
    tsltest::set_env("TSL_DESKTOP_TEST_VALUE", nullptr);
    tsltest::ScopedEnv gone("TSL_DESKTOP_TEST_GONE", nullptr);
    EXPECT_EQ(tsl_desktop_environment("TSL_DESKTOP_TEST_GONE"), "");
}

}  // namespace

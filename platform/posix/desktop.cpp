// POSIX side of desktop.h: posix_spawnp, with no shell between the tool and
// the program, and one thread per child that waits for it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/desktop.h"

extern char** environ;

// X offers no system-wide double-click setting of its own; 500 ms is what
// the desktops use by default.
std::uint32_t tsl_desktop_double_click_ms() { return 500; }

namespace {

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

// The tool ignores SIGPIPE so that a report nobody reads cannot end it; an
// ignored signal survives exec, and a program started from the window must
// get the default its own pipelines rely on.
struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() {
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

}  // namespace

bool tsl_desktop_start(const std::vector<std::string>& args, std::string& error, int* child_id) {
    if (args.empty() || args[0].empty()) {
        error = "no program to start";
        return false;
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    FileActions files;
    posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Our standard output is the report; whatever the program prints there
    // would be read as part of it.
    posix_spawn_file_actions_adddup2(&files.actions, STDERR_FILENO, STDOUT_FILENO);
    // Implementation note: posix_spawn_file_actions_addclosefrom_np arrived
    // in glibc 2.34. Without it, descriptors the tool opened without
    // close-on-exec stay open in the program until it ends, which does no
    // harm beyond that.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&files.actions, STDERR_FILENO + 1);
#endif

    SpawnAttributes attributes;
    pid_t pid = 0;
    const int failure =
        posix_spawnp(&pid, argv[0], &files.actions, &attributes.attributes, argv.data(), environ);
    if (failure != 0) {
        error = "cannot start " + args[0] + ": " + std::strerror(failure);
        return false;
    }
    if (child_id != nullptr) *child_id = static_cast<int>(pid);
    // The child is reaped as soon as it ends, whenever that is.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool tsl_desktop_child_reaped(int child_id) {
    // A finished child that is not yet reaped still takes signals; only a
    // reaped one is gone.
    return kill(static_cast<pid_t>(child_id), 0) == -1 && errno == ESRCH;
}

std::string tsl_desktop_file_path(const std::string& file) { return file; }

bool tsl_desktop_show_file(const std::string& /*file*/, const std::string& folder, std::string& error) {
    return tsl_desktop_start({"xdg-open", folder}, error);
}

bool tsl_desktop_open_folder(const std::string& folder, std::string& error) {
    return tsl_desktop_start({"xdg-open", folder}, error);
}

std::string tsl_desktop_environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

unsigned long tsl_desktop_process_id() { return static_cast<unsigned long>(getpid()); }

std::string tsl_desktop_host_name() {
    char name[256] = {};
    // A name cut to the buffer need not be terminated.
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

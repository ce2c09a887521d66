// A temporary directory of a test's own, the same with both C runtimes: made
// new and empty, removed with everything in it when the object goes, folders
// the test made unreadable included. Natively it lies under TMPDIR (the test
// runner gives every test one of its own), under wine under the prefix's
// TEMP. Names are UTF-8, with '/' put between the directory and what is in
// it, as the code under test takes them; fs() gives a name's
// std::filesystem path.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#include <process.h>
#else
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tsltest {

class TempDir {
public:
    // prefix begins the directory's name; it must not hold a dot (the
    // reports some tests expect were written for paths without one).
    explicit TempDir(const std::string& prefix = "tsl-test") : path_(make(prefix)) {
        if (path_.empty()) ADD_FAILURE() << "cannot make a temporary directory";
    }
    ~TempDir() {
        if (!path_.empty()) remove_all(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // A name inside the directory ("a/b.png" is a file in its folder a).
    std::string path(const std::string& name) const { return path_ + "/" + name; }
    std::filesystem::path fs(const std::string& name = std::string()) const {
        return std::filesystem::u8path(name.empty() ? path_ : path(name));
    }

    // Removes a tree that a test made anywhere, as the destructor does.
    static void remove_all(const std::string& path) {
#ifndef _WIN32
        // Folders made unreadable are opened up first, so that their
        // entries can be listed and removed.
        nftw(path.c_str(), [](const char* name, const struct stat*, int flag, struct FTW*) {
            if (flag == FTW_D || flag == FTW_DNR) chmod(name, 0700);
            return 0;
        }, 64, FTW_PHYS);
#endif
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::u8path(path), ignored);
    }

private:
    static std::string make(const std::string& prefix) {
#ifdef _WIN32
        const char* temp = std::getenv("TEMP");
        const std::string base = temp != nullptr && *temp ? temp : "C:/windows/temp";
        static int counter = 0;
        for (int attempt = 0; attempt < 1000; ++attempt) {
            std::string dir = base + "/" + prefix + "-" + std::to_string(_getpid()) + "-" +
                              std::to_string(counter++) + "-" + std::to_string(std::rand());
            if (_mkdir(dir.c_str()) == 0) return dir;
            if (errno != EEXIST) break;
        }
        return std::string();
#else
        const char* temp = std::getenv("TMPDIR");
        std::string pattern = std::string(temp != nullptr && *temp ? temp : "/tmp") + "/" + prefix + "-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        return mkdtemp(buffer.data()) != nullptr ? std::string(buffer.data()) : std::string();
#endif
    }

    std::string path_;
};

}  // namespace tsltest

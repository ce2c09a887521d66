// A file system of a few pages that a test can fill up: a tmpfs mounted on
// a fresh directory of its own, unmounted and removed at the end. Mounting
// needs root and a native build (a Windows program under wine cannot mount);
// where it cannot be done, `why_not` says so and the test skips.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/mount.h>
#endif

class SmallDisk {
  public:
    explicit SmallDisk(const std::string& name) : dir_(name) {
#ifdef _WIN32
        why_not = "a small file system can be mounted only by the native build";
#else
        if (dir_.ok() && ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=64k") == 0)
            mounted_ = true;
        else
            why_not = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
#endif
    }
    ~SmallDisk() {
#ifndef _WIN32
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
#endif
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    std::string path(const std::string& name) const { return dir_.path(name); }

    // Takes every free byte with a filler file; release() gives them back.
    void fill() {
        std::FILE* filler = std::fopen(path("filler").c_str(), "wb");
        if (!filler) return;
        std::setvbuf(filler, nullptr, _IONBF, 0);
        const std::vector<char> block(512, 'f');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        // The last block may have fitted in part; single bytes take the rest.
        while (std::fputc('f', filler) != EOF) {
        }
        std::fclose(filler);
    }
    void release() { std::remove(path("filler").c_str()); }

    std::string why_not;

  private:
    tsltest::TempDir dir_;  // unmounted before it is removed
    bool mounted_ = false;
};

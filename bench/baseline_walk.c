/* baseline_walk DIR: the floor the scan is measured against. It reads every
 * directory with getdents64 and queries every entry's status relative to the
 * open directory (fstatat), on one thread, and does nothing else: no paths,
 * no ranking, no links followed into directories. It prints the number of
 * regular files and their total size. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

static long files;
static long long bytes;

static void walk(int fd) {
    char buf[64 * 1024];
    for (;;) {
        long got = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (got <= 0) break;
        for (long off = 0; off < got;) {
            struct linux_dirent64* ent = (struct linux_dirent64*)(buf + off);
            off += ent->d_reclen;
            const char* name = ent->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            struct stat st;
            if (fstatat(fd, name, &st, 0) != 0) continue;
            if (S_ISREG(st.st_mode)) {
                files++;
                bytes += st.st_size;
            } else if (S_ISDIR(st.st_mode) && ent->d_type == DT_DIR) {
                int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (child >= 0) {
                    walk(child);
                    close(child);
                }
            }
        }
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: baseline_walk DIR\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 1;
    walk(fd);
    close(fd);
    printf("%ld files, %lld bytes\n", files, bytes);
    return 0;
}

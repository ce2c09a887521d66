/* baseline_walk DIR [THREADS]: the floor the scan is measured against. It
 * reads every directory with getdents64 and queries every entry's status
 * relative to the open directory (fstatat), and does nothing else: no paths,
 * no ranking, no order, no links followed into directories. It prints the
 * number of regular files and their total size.
 *
 * With one thread (the default) it recurses depth first. With more, the
 * threads share a stack of opened directories: each takes one, reads it, and
 * pushes the subdirectories it opens, which is what k threads can do at
 * best on this machine when every thread works on different directories. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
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

struct counts {
    long files;
    long long bytes;
};

/* The shared stack of the threaded walk; NULL in the one-thread walk. */
static pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t cv = PTHREAD_COND_INITIALIZER;
static int* stack;
static size_t stack_size, stack_cap, stack_max;
static int busy;

/* False when the stack holds as many descriptors as the limit allows. */
static int push(int fd) {
    pthread_mutex_lock(&mu);
    if (stack_size >= stack_max) {
        pthread_mutex_unlock(&mu);
        return 0;
    }
    if (stack_size == stack_cap) {
        stack_cap = stack_cap ? 2 * stack_cap : 1024;
        stack = realloc(stack, stack_cap * sizeof *stack);
        if (!stack) abort();
    }
    stack[stack_size++] = fd;
    pthread_cond_signal(&cv);
    pthread_mutex_unlock(&mu);
    return 1;
}

static void walk(int fd, struct counts* c, int shared) {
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
                c->files++;
                c->bytes += st.st_size;
            } else if (S_ISDIR(st.st_mode) && ent->d_type == DT_DIR) {
                int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (child < 0) continue;
                /* With the stack full, this one is read here and now. */
                if (!shared || !push(child)) {
                    walk(child, c, 0);
                    close(child);
                }
            }
        }
    }
}

static void* worker(void* arg) {
    struct counts* c = arg;
    for (;;) {
        pthread_mutex_lock(&mu);
        while (stack_size == 0 && busy > 0) pthread_cond_wait(&cv, &mu);
        if (stack_size == 0) {
            pthread_cond_broadcast(&cv);
            pthread_mutex_unlock(&mu);
            return NULL;
        }
        int fd = stack[--stack_size];
        busy++;
        pthread_mutex_unlock(&mu);
        walk(fd, c, 1);
        close(fd);
        pthread_mutex_lock(&mu);
        if (--busy == 0 && stack_size == 0) pthread_cond_broadcast(&cv);
        pthread_mutex_unlock(&mu);
    }
}

int main(int argc, char** argv) {
    int threads = argc == 3 ? atoi(argv[2]) : 1;
    if ((argc != 2 && argc != 3) || threads < 1 || threads > 256) {
        fprintf(stderr, "usage: baseline_walk DIR [THREADS]\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 1;
    struct counts total = {0, 0};
    if (threads == 1) {
        walk(fd, &total, 0);
        close(fd);
    } else {
        struct counts* per = calloc((size_t)threads, sizeof *per);
        pthread_t* ids = calloc((size_t)threads, sizeof *ids);
        if (!per || !ids) return 1;
        struct rlimit limit;
        stack_max = 512;
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 1024)
            stack_max = limit.rlim_cur / 2;
        push(fd);
        for (int i = 0; i < threads; ++i) pthread_create(&ids[i], NULL, worker, &per[i]);
        for (int i = 0; i < threads; ++i) {
            pthread_join(ids[i], NULL);
            total.files += per[i].files;
            total.bytes += per[i].bytes;
        }
    }
    printf("%ld files, %lld bytes\n", total.files, total.bytes);
    return 0;
}

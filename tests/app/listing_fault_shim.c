/* Preloaded into the native heapscout-report by listing_fault_test: makes
 * the listing of one directory fail part-way, as a failing disk or a
 * network file system can. Every getdents64 call on a directory whose name
 * is TSL_FAIL_LISTING fails with EIO once its first call has returned
 * entries (its position is no longer 0), so the walk has read some of the
 * directory and must still say that it could not read the rest. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static int failing(long fd) {
    const char* target = getenv("TSL_FAIL_LISTING");
    if (!target || !*target) return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%ld", fd);
    ssize_t got = readlink(link, path, sizeof path - 1);
    if (got <= 0) return 0;
    path[got] = '\0';
    const char* slash = strrchr(path, '/');
    return strcmp(slash ? slash + 1 : path, target) == 0 && lseek((int)fd, 0, SEEK_CUR) != 0;
}

long syscall(long number, ...) {
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (int i = 0; i < 6; ++i) a[i] = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_getdents64 && failing(a[0])) {
        errno = EIO;
        return -1;
    }
    static long (*real)(long, ...);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "syscall");
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

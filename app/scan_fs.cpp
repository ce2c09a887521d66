// Directory reading and status for the plain walk, and the UTF-8 conversion.
#include "app/scan_fs.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <dirent.h>

#ifdef _WIN32
#include "tsl_fs.h"
#else
#include <climits>
#include <cstdlib>
#endif

// ---------------------------------------------------------------- UTF-8

std::wstring fs_widen(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size(), i = 0;
    // Each round decodes one sequence from its lead byte. If no branch accepts it, cp stays U+FFFD
    // and len 1, so a broken byte costs one replacement character and decoding goes on with the
    // next byte. E0 80 80 therefore gives three of them.
    while (i < n) {
        unsigned c = s[i];
        unsigned cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            // C3 A9 gives (3 << 6) | 0x29 = 0xE9. The branch leaves out the lead bytes C0 and C1,
            // as they could only encode values below 0x80.
            cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 &&
                   (s[i + 2] & 0xC0) == 0x80) {
            unsigned v = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            if (v >= 0x800) {  // surrogates included on purpose, see the header
                cp = v;
                len = 3;
            }
        } else if (c >= 0xF0 && c <= 0xF4 && i + 3 < n && (s[i + 1] & 0xC0) == 0x80 &&
                   (s[i + 2] & 0xC0) == 0x80 && (s[i + 3] & 0xC0) == 0x80) {
            unsigned v = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) |
                         ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
            // The lower bound turns away values that fit in three bytes, the upper one those past
            // the end of Unicode, such as F4 90 80 80, which is 0x110000.
            if (v >= 0x10000 && v <= 0x10FFFF) {
                cp = v;
                len = 4;
            }
        }
        i += len;
        // Where wchar_t has 16 bits, as on Windows, a larger value becomes a surrogate pair:
        // 0x1F600 less 0x10000 is 0xF600, whose upper bits give 0xD83D and lower ten 0xDE00.
        if (cp >= 0x10000 && sizeof(wchar_t) == 2) {
            cp -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(cp));
        }
    }
    return out;
}

std::string fs_narrow(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned cp = static_cast<unsigned>(text[i]);
        // A high surrogate is joined only with a low one right after it. A lone one is written in
        // three bytes below, which fs_widen reads back, so a name containing one survives the
        // round trip: 0xD800 becomes ED A0 80.
        if (sizeof(wchar_t) == 2 && cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
            unsigned low = static_cast<unsigned>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (cp > 0x10FFFF) cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// ---------------------------------------------------------------- status

#ifdef _WIN32

bool fs_stat(const std::string& path, FsStatus* status) {
    struct _stat64 st;
    if (_wstat64(fs_widen(path).c_str(), &st) != 0) return false;
    status->kind = (st.st_mode & S_IFMT) == S_IFDIR   ? FsKind::directory
                   : (st.st_mode & S_IFMT) == S_IFREG ? FsKind::file
                                                      : FsKind::other;
    status->size = st.st_size;
    status->mtime = st.st_mtime;
    status->device = static_cast<uint64_t>(st.st_dev);
    status->inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool fs_entry_status(const std::string& path, FsStatus* status) {
    if (!fs_stat(path, status)) return false;
    status->link = tsl_fs_is_link(fs_widen(path));
    return true;
}

bool fs_real_path(const std::string& path, std::string* real) {
    std::wstring wide;
    if (!tsl_fs_real_path(fs_widen(path), &wide)) return false;
    *real = fs_narrow(wide);
    return true;
}

bool fs_identity(const std::string& path, uint64_t* device, uint64_t* inode) {
    // The volume and the file index identify a file here as st_dev and st_ino do in the POSIX
    // branch.
    TslFsStatus status;
    if (!tsl_fs_status(fs_widen(path), &status)) return false;
    *device = status.volume;
    *inode = status.index;
    return true;
}

FsDirStream::FsDirStream(const std::string& dir) : handle_(_wopendir(fs_widen(dir).c_str())) {}

FsDirStream::~FsDirStream() {
    if (handle_) _wclosedir(static_cast<_WDIR*>(handle_));
}

bool FsDirStream::next(std::string* name) {
    // Needs a handle that was opened; the constructor stores null when _wopendir fails.
    _wdirent* ent = _wreaddir(static_cast<_WDIR*>(handle_));
    if (!ent) return false;
    *name = fs_narrow(ent->d_name);
    return true;
}

#else

bool fs_stat(const std::string& path, FsStatus* status) {
    struct stat st;
    // stat follows symbolic links, so the values are the target's and link is false.
    if (stat(path.c_str(), &st) != 0) return false;
    status->kind = S_ISDIR(st.st_mode) ? FsKind::directory : S_ISREG(st.st_mode) ? FsKind::file : FsKind::other;
    status->size = static_cast<int64_t>(st.st_size);
    status->mtime = static_cast<int64_t>(st.st_mtime);
    status->device = static_cast<uint64_t>(st.st_dev);
    status->inode = static_cast<uint64_t>(st.st_ino);
    status->links = static_cast<uint64_t>(st.st_nlink);
    status->link = false;
    return true;
}

bool fs_entry_status(const std::string& path, FsStatus* status) {
    struct stat st;
    // lstat describes the link itself, which is how one is noticed. The values then come from its
    // target, so a link to nothing fails as a whole.
    if (lstat(path.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
        if (!fs_stat(path, status)) return false;
        // Must come after fs_stat, which writes false.
        status->link = true;
        return true;
    }
    status->kind = S_ISDIR(st.st_mode) ? FsKind::directory : S_ISREG(st.st_mode) ? FsKind::file : FsKind::other;
    status->size = static_cast<int64_t>(st.st_size);
    status->mtime = static_cast<int64_t>(st.st_mtime);
    status->device = static_cast<uint64_t>(st.st_dev);
    status->inode = static_cast<uint64_t>(st.st_ino);
    status->links = static_cast<uint64_t>(st.st_nlink);
    status->link = false;
    return true;
}

bool fs_real_path(const std::string& path, std::string* real) {
    // With a null buffer realpath allocates the result, which is copied and then freed here. It
    // fails when part of the path does not exist.
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return false;
    *real = resolved;
    std::free(resolved);
    return true;
}

bool fs_identity(const std::string& path, uint64_t* device, uint64_t* inode) {
    struct stat st;
    // Follows links, so a link and its target give the same pair.
    if (stat(path.c_str(), &st) != 0) return false;
    *device = static_cast<uint64_t>(st.st_dev);
    *inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

FsDirStream::FsDirStream(const std::string& dir) : handle_(opendir(dir.c_str())) {}

FsDirStream::~FsDirStream() {
    // A failed opendir left null, which closedir must not be given.
    if (handle_) closedir(static_cast<DIR*>(handle_));
}

bool FsDirStream::next(std::string* name) {
    // The entry belongs to the stream and the next readdir may overwrite it, hence the copy. Null
    // stands for the end as well as for a read error, and "." and ".." are passed on like other
    // names.
    dirent* ent = readdir(static_cast<DIR*>(handle_));
    if (!ent) return false;
    *name = ent->d_name;
    return true;
}

#endif

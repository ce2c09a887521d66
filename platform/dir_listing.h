// Directory listing and status for the scan on Windows, where the CRT's
// calls cannot take long paths and cost one status query per entry. The
// names are UTF-16 as the system gives them; the scan converts. (On POSIX
// the walk reads directories with openat, getdents64 and fstatat itself.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : uint8_t { kTslFsOther, kTslFsFile, kTslFsDirectory };

struct TslFsEntry {
    std::wstring name;
    uint8_t kind;   // as listed: a reparse point describes the link itself
    bool reparse;
    bool packed;    // compressed or sparse: its length says nothing of its allocation
    // A cloud placeholder (recalled on open or on reading its data, or
    // offline): opening it would fetch it from the network, so nothing of it
    // is asked beyond what its listing says.
    bool placeholder = false;
    int64_t size;
    int64_t mtime;  // seconds since the epoch
    // The allocation is the space taken on disk but for packed files; the
    // file ID, with the volume's serial number, is the identity the status
    // tells.
    int64_t allocated = 0;
    uint64_t file_id = 0;
};

// Appends the entries of the records a directory listing of the class the
// listing asks for (FILE_ID_FULL_DIR_INFORMATION, no 8.3 names), or with
// short_names of the class it asks of a file system that refuses that one
// (FILE_ID_BOTH_DIR_INFORMATION), returned in buffer, bytes long, 8-byte
// aligned; false when a record runs past its end. Public so that the rules
// for attributes can be checked on buffers as the system gives them.
bool tsl_fs_decode_records(const void* buffer, size_t bytes, std::vector<TslFsEntry>* entries,
                           bool short_names = false);

// What a listing does after a query of its directory answered status (an
// NTSTATUS): hand out the records; end; ask again with the 64 KiB buffer,
// where a larger one (large_buffer) was refused; ask again for the records
// with short names, where the first query (started false) refused the class
// without them (short_names false); or fail. Public so that the rules can be
// checked on the statuses file systems answer, which no volume here gives.
enum class TslFsFetchStep : uint8_t { records, end, smaller_buffer, with_short_names, fail };
TslFsFetchStep tsl_fs_fetch_step(uint32_t status, bool started, bool large_buffer, bool short_names);

struct TslFsStatus {
    uint8_t kind;
    int64_t size;
    int64_t mtime;
    uint64_t volume;  // volume serial number and file index: a file's identity
    uint64_t index;
};

// The absolute long-path form ("\\?\C:\dir", no trailing separator) of a
// directory text, so that children of any depth can be named. False when
// the text cannot name a path.
bool tsl_fs_full_path(const std::wstring& path, std::wstring* long_path);

// Status of path with links followed, and its identity. On failure errno
// holds the system's reason mapped to the nearest errno value.
bool tsl_fs_status(const std::wstring& path, TslFsStatus* status);

// The space the file at path takes on its volume, links followed: the
// allocation of its standard information, or for a compressed or sparse
// file (packed) the compressed size, which counts the clusters really in
// use. False with errno set when it cannot be read.
bool tsl_fs_allocated(const std::wstring& path, bool packed, int64_t* bytes);

// The final path of what path names, links resolved ("\\?\Z:\dir"). False
// when it cannot be opened.
bool tsl_fs_real_path(const std::wstring& path, std::wstring* real);

// The same of the entry name inside the open directory dir (a name, or
// names joined by "\\" below it), opened inside dir so that an entry of
// any depth is reached: one open of a short name instead of the system's
// walk along the whole path. Where the system refused the relative open
// for a reason of its own (not a missing, denied or busy name) they fail
// with EIO, so that a caller tries the whole path only then.
bool tsl_fs_status_at(void* dir, const std::wstring& name, TslFsStatus* status);
bool tsl_fs_allocated_at(void* dir, const std::wstring& name, bool packed, int64_t* bytes);
bool tsl_fs_real_path_at(void* dir, const std::wstring& name, std::wstring* real);

// A listing read in pieces: tsl_fs_list_open_dir (below) gives a handle
// (nullptr when the directory cannot be read), tsl_fs_list_read appends up
// to max entries and returns false once the listing is exhausted,
// tsl_fs_list_close frees it. On failure errno holds the reason, as for
// tsl_fs_status.
bool tsl_fs_list_read(void* handle, std::vector<TslFsEntry>* entries, size_t max);
void tsl_fs_list_close(void* handle);
// Why a listing ended before its end (an errno value), after what it had
// read was handed out; 0 for one that was read whole.
int tsl_fs_list_error(void* handle);

// A directory held open so that its children can be opened relative to it:
// naming each directory by its whole path costs time with every level and
// fails past the length a path may have. tsl_fs_dir_open opens name inside
// parent (an open directory) where the system allows it, else path (the
// long form); nullptr with errno set when it cannot be opened. With path
// empty a relative open that the system refused for a reason of its own
// (not a missing, denied or busy name) fails with EIO, so that a caller
// makes the path only then.
void* tsl_fs_dir_open(void* parent, const std::wstring& name, const std::wstring& path);
void tsl_fs_dir_close(void* dir);

// The status of an open directory itself: its identity, to tell that a
// directory opened again by its name is still the one it was.
bool tsl_fs_dir_status(void* dir, TslFsStatus* status);

// A listing of an open directory, which must stay open until the listing
// is closed.
void* tsl_fs_list_open_dir(void* dir);

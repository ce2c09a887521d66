// The tree of sizes (size_tree.h): its storage, the builder the walks call
// (size_tree_build.h), the readers' calls and the changes that correct the
// ancestors.
//
// Index:
//   1. storage: the byte streams of the kept files and the blocks they lie in
//   2. building
//   3. reading
//   4. changes
#include "scan/size_tree.h"
#include "scan/size_tree_build.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

// ---------------------------------------------------------------- 1. storage

// Where a folder's name, subfolders and files lie.
struct ScanSizeTree::Record {
    // An offset into the shared names_ string, which holds the names of folders back to back
    // without terminators, so a name can't be read without its length.
    uint32_t name_at = 0;
    uint32_t name_length = 0;
    // The range holds the folder's direct subfolders in sorted order. Each folder has a run of its
    // own, so a change to one folder's list has to stay inside these bounds.
    uint32_t list_at = 0, list_count = 0;  // in lists_
    uint32_t stream_block = 0, stream_at = 0, stream_bytes = 0;  // 0 bytes: no files
};

// The streams lie in blocks of a megabyte or more, never moved once
// written, so the tree grows without copying what it holds (a vector that
// doubles would hold both copies at its peak). A stream that is rewritten
// leaves its old bytes unused.
struct ScanSizeTree::Arena {
    static constexpr size_t kBlock = size_t{1} << 20;
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    std::vector<size_t> capacity;
    size_t used = 0;  // of the last block

    // Hands out room for one whole stream, never split over two blocks. With 900000 of 1048576
    // bytes used, a request for 200000 doesn't fit in the 148576 left, so a new block is begun and
    // that rest stays unused. The room is uninitialised; the caller has to fill it. Block number
    // and offset are what a Record stores to find it again.
    uint8_t* take(size_t bytes, uint32_t* block, uint32_t* at) {
        if (blocks.empty() || capacity.back() - used < bytes) {
            // A stream larger than kBlock gets a block of exactly its own size, and the next
            // request then opens another one.
            const size_t size = std::max(kBlock, bytes);
            // Growing this vector moves the owning pointers but not the bytes they own, so
            // pointers into earlier streams stay valid. remove_file depends on that while it
            // copies names out of the old stream.
            blocks.emplace_back(new uint8_t[size]);
            capacity.push_back(size);
            used = 0;
        }
        *block = static_cast<uint32_t>(blocks.size() - 1);
        *at = static_cast<uint32_t>(used);
        uint8_t* where = blocks.back().get() + used;
        used += bytes;
        return where;
    }
    const uint8_t* at(uint32_t block, uint32_t offset) const { return blocks[block].get() + offset; }
};

namespace {

// Writes varints and bytes into room made beforehand: appended to a string
// one byte at a time, the files' streams took a tenth of the consumer's walk.
struct Writer {
    uint8_t* at;
    // Seven bits a byte, lowest first, with the top bit set on each byte but the last: 300 becomes
    // 0xAC 0x02. Nothing here checks the room left, so the buffer must be sized beforehand with
    // kHeadBytes and file_bytes_at_most.
    void varint(uint64_t value) {
        while (value >= 0x80) {
            *at++ = static_cast<uint8_t>((value & 0x7F) | 0x80);
            value >>= 7;
        }
        *at++ = static_cast<uint8_t>(value);
    }
    void byte(uint8_t value) { *at++ = value; }
    void bytes(const char* data, size_t length) {
        std::memcpy(at, data, length);
        at += length;
    }
};

// The most a stream's head and a file may take: every varint at its
// longest (ten bytes), the name and the flags.
const size_t kHeadBytes = 6 * 10;
// The six varints here are the name's length, device, size, space on disk, time and inode; the
// extra byte holds the flags.
inline size_t file_bytes_at_most(size_t name_length) { return name_length + 1 + 6 * 10; }

// Folds the sign into the lowest bit so that small negative numbers stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3. A plain cast of -1 would take the full ten bytes.
uint64_t zigzag(int64_t value) {
    return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}
// The lowest bit tells the sign: 5 gives 2 ^ -1, which is -3.
int64_t unzigzag(uint64_t value) { return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1); }

// Moves p past the number it reads. It stops only at a byte without the top bit and knows no end
// of the stream, so p must stand where Writer::varint began a number.
uint64_t get_varint(const uint8_t*& p) {
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t byte = *p++;
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return value;
    }
}

// A file's flags in its stream.
enum : uint8_t { kStreamLink = 1, kStreamOnce = 2, kStreamDevice = 4, kStreamRawDisk = 8 };

// What a stream says before its files.
struct StreamHead {
    // The number of files that follow in the stream. It is the only thing that tells a reader
    // where to stop, since the files carry no end mark.
    uint64_t kept = 0;
    // How many files were folded into sums instead of being stored by name. When it is 0, the
    // three sums below are not written at all.
    int64_t smaller = 0;
    uint64_t smaller_size = 0, smaller_on_disk = 0;
    int64_t smaller_newest = 0;
    int64_t base_mtime = 0;  // the newest kept file's time; each file's is told below it
};

// A file as written to a stream and read back.
struct StreamFile {
    // Points at bytes owned elsewhere, without a terminator: the builder's names_ when writing,
    // the stream itself when reading. It is good only as long as those bytes are.
    const char* name;
    size_t name_length;
    int64_t size, on_disk, mtime;
    uint64_t device, inode;
    uint8_t flags;  // kTreeFile*
};

// The optional parts depend on counts written before them, so read_head can make the same choices.
// The order and conditions of the two functions must change together.
void write_head(Writer& out, const StreamHead& head) {
    out.varint(head.kept);
    out.varint(static_cast<uint64_t>(head.smaller));
    if (head.smaller > 0) {
        out.varint(head.smaller_size);
        out.varint(head.smaller_on_disk);
        out.varint(zigzag(head.smaller_newest));
    }
    if (head.kept > 0) out.varint(zigzag(head.base_mtime));
}

// Returns where the first file begins. Fields that the stream leaves out are not touched, so the
// caller should pass a freshly made head, whose zeros then stand for them.
const uint8_t* read_head(const uint8_t* p, StreamHead* head) {
    head->kept = get_varint(p);
    head->smaller = static_cast<int64_t>(get_varint(p));
    if (head->smaller > 0) {
        head->smaller_size = get_varint(p);
        head->smaller_on_disk = get_varint(p);
        head->smaller_newest = unzigzag(get_varint(p));
    }
    if (head->kept > 0) head->base_mtime = unzigzag(get_varint(p));
    return p;
}

// One file after another: the name, flags, sizes, the time below the
// newest and the inode as the difference from the one before. The space on
// disk is told in sectors where it is a whole number of them (natively it
// always is), the device only where it is not the folder's.
void write_file(Writer& out, const StreamFile& f, const StreamHead& head, uint64_t folder_device,
                uint64_t* previous_inode) {
    out.varint(f.name_length);
    out.bytes(f.name, f.name_length);
    uint8_t flags = 0;
    if (f.flags & kTreeFileLink) flags |= kStreamLink;
    if (f.flags & kTreeFileOnce) flags |= kStreamOnce;
    // The folder's device is not in the stream, so reading has to be given the same device as
    // writing was. A folder's stream and its device therefore belong together and must be replaced
    // together, as graft does.
    if (f.device != folder_device) flags |= kStreamDevice;
    // Negative sizes are stored as 0, here and for the size below; cast to unsigned they would
    // come out as huge numbers.
    const uint64_t on_disk = f.on_disk > 0 ? static_cast<uint64_t>(f.on_disk) : 0;
    // 4096 bytes are written as 8 with the flag clear, 1000 bytes as 1000 with it set. Without the
    // flag the reader could not tell sectors from bytes.
    if (on_disk % 512 != 0) flags |= kStreamRawDisk;
    out.byte(flags);
    if (flags & kStreamDevice) out.varint(f.device);
    out.varint(f.size > 0 ? static_cast<uint64_t>(f.size) : 0);
    out.varint((flags & kStreamRawDisk) ? on_disk : on_disk / 512);
    // base_mtime is the newest time among the kept files, so the difference is never negative. It
    // is taken unsigned because the signed subtraction of two far apart times could overflow.
    out.varint(static_cast<uint64_t>(head.base_mtime) - static_cast<uint64_t>(f.mtime));
    // The difference wraps as unsigned and is then read as signed, so it works in both directions:
    // after inode 1000, inode 997 gives -3, stored as 5 in one byte. The first file is measured
    // from 0.
    out.varint(zigzag(static_cast<int64_t>(f.inode - *previous_inode)));
    *previous_inode = f.inode;
}

// Mirrors write_file field by field and returns where the next file begins. previous_inode must be
// carried from one call to the next, beginning with 0, so a file can't be read without those
// before it.
const uint8_t* read_file(const uint8_t* p, const StreamHead& head, uint64_t folder_device, uint64_t* previous_inode,
                         StreamFile* f) {
    f->name_length = static_cast<size_t>(get_varint(p));
    // Not copied: the name stays in the stream's block, and a caller who keeps it longer than the
    // block has to copy it, as entry_of does.
    f->name = reinterpret_cast<const char*>(p);
    p += f->name_length;
    const uint8_t flags = *p++;
    f->flags = static_cast<uint8_t>(((flags & kStreamLink) ? kTreeFileLink : 0) | ((flags & kStreamOnce) ? kTreeFileOnce : 0));
    f->device = (flags & kStreamDevice) ? get_varint(p) : folder_device;
    f->size = static_cast<int64_t>(get_varint(p));
    const uint64_t on_disk = get_varint(p);
    f->on_disk = static_cast<int64_t>((flags & kStreamRawDisk) ? on_disk : on_disk * 512);
    f->mtime = static_cast<int64_t>(static_cast<uint64_t>(head.base_mtime) - get_varint(p));
    f->inode = *previous_inode + static_cast<uint64_t>(unzigzag(get_varint(p)));
    *previous_inode = f->inode;
    return p;
}

// Totals stop at the largest value instead of wrapping round to a small one. The test subtracts
// first, so it can't overflow itself.
uint64_t add_bytes(uint64_t total, uint64_t bytes) { return bytes > UINT64_MAX - total ? UINT64_MAX : total + bytes; }
// Stops at 0. A total that add_bytes had capped may be less than the sum of its parts, and an
// unsigned wrap would make it enormous.
uint64_t less_bytes(uint64_t total, uint64_t bytes) { return bytes > total ? 0 : total - bytes; }

}  // namespace

ScanSizeTree::ScanSizeTree() : arena_(new Arena) {}
ScanSizeTree::~ScanSizeTree() = default;

// ---------------------------------------------------------------- 2. building

ScanTreeBuilder::ScanTreeBuilder(ScanSizeTree& tree, bool on_disk) : tree_(tree), on_disk_(on_disk) {
    tree_.on_disk_ = on_disk;
}

// Empties both the builder's stacks and the tree, since folder ids, name offsets and list ranges
// all count from the start of these arrays. Replacing the arena frees the streams, so pointers
// into them end here.
void ScanTreeBuilder::reset() {
    levels_.clear();
    pending_.clear();
    names_.clear();
    children_.clear();
    tree_.folders_.clear();
    tree_.records_.clear();
    tree_.arena_.reset(new ScanSizeTree::Arena);
    tree_.names_.clear();
    tree_.lists_.clear();
    tree_.counted_.clear();
}

void ScanTreeBuilder::enter(const char* name, size_t length, uint64_t device, uint64_t inode, bool link,
                            bool outside) {
    // Ids are positions in folders_, in the order of entering; records_ grows in step so that one
    // id serves both. The first folder entered gets 0 and is the root.
    const ScanFolderId id = static_cast<ScanFolderId>(tree_.folders_.size());
    ScanFolder folder;
    folder.parent = levels_.empty() ? kNoFolder : levels_.back().id;
    folder.device = device;
    folder.inode = inode;
    folder.link = link;
    folder.outside = outside;
    tree_.folders_.push_back(folder);
    ScanSizeTree::Record record;
    record.name_at = static_cast<uint32_t>(tree_.names_.size());
    record.name_length = static_cast<uint32_t>(length);
    tree_.names_.append(name, length);
    tree_.records_.push_back(record);
    // The id is pushed before children_at is taken below, so it falls in the parent's part of
    // children_ and survives when leave cuts the array back to this level's start.
    if (!levels_.empty()) children_.push_back(id);
    Level level;
    level.id = id;
    // Files, names and children of the open levels share three arrays used as stacks. Each level
    // owns the part from its mark to the end, which holds because a subfolder removes its own part
    // when it is left.
    level.files_at = pending_.size();
    level.names_at = names_.size();
    level.children_at = children_.size();
    levels_.push_back(level);
}

void ScanTreeBuilder::read_error(int error) {
    if (levels_.empty()) return;
    // As scan_note_unreadable counts it: what is gone was not there to read.
    if (levels_.size() == 1) tree_.root_error_ = error;
    // A root that is gone has still had its error noted above, but neither read_error nor the
    // count changes for it.
    if (error == ENOENT || error == ENOTDIR) return;
    tree_.folders_[levels_.back().id].read_error = true;
    // Counted in the level alone; leave adds it to the folder and passes it on to the parent.
    ++levels_.back().unreadable;
}

void ScanTreeBuilder::unreadable(int error) {
    if (levels_.empty() || error == ENOENT || error == ENOTDIR) return;
    ++levels_.back().unreadable;
}

void ScanTreeBuilder::excluded(const char* name, size_t length) {
    // The parent's outside flag is read before enter pushes the new level, for levels_.back() is
    // then still the parent. The folder gets no files and no totals, only its name and place in
    // the list.
    enter(name, length, 0, 0, false, levels_.empty() ? false : tree_.folders_[levels_.back().id].outside);
    tree_.folders_[levels_.back().id].excluded = true;
    leave();
}

// Keeps the kFilesKept largest files of the directory entered last (of
// equal ones the first met) and adds the rest to its smaller files.
void ScanTreeBuilder::prune(Level& level) {
    auto first = pending_.begin() + static_cast<std::ptrdiff_t>(level.files_at);
    auto keep_end = first + static_cast<std::ptrdiff_t>(kFilesKept);
    // nth_element only splits the files at keep_end and leaves both sides unsorted; leave sorts
    // the kept ones later. It is not stable, so seq has to decide between equal sizes. keep_end
    // must lie inside the array, which the caller ensures by calling with more than kFilesKept
    // files.
    std::nth_element(first, keep_end, pending_.end(), [this](const Pending& a, const Pending& b) {
        const int64_t ma = measure(a), mb = measure(b);
        return ma != mb ? ma > mb : a.seq < b.seq;
    });
    for (auto p = keep_end; p != pending_.end(); ++p) {
        // The first file sets the time whatever it is. Compared with the initial value alone, a
        // time before 1970, which is negative, could be lost.
        if (level.smaller == 0 || p->mtime > level.smaller_newest) level.smaller_newest = p->mtime;
        ++level.smaller;
        level.smaller_size = scan_add_bytes_(level.smaller_size, p->size);
        level.smaller_on_disk = scan_add_bytes_(level.smaller_on_disk, p->on_disk);
    }
    pending_.erase(keep_end, pending_.end());
    // The names of the files kept, packed again.
    std::string kept;
    for (auto p = first; p != pending_.end(); ++p) {
        const uint32_t at = static_cast<uint32_t>(kept.size());
        // name_at counts from the level's own start in names_, not from the start of the string,
        // so the old offset needs names_at added and the new one is simply the length of what is
        // packed so far.
        kept.append(names_, level.names_at + p->name_at, p->name_length);
        p->name_at = at;
    }
    names_.replace(level.names_at, std::string::npos, kept);
}

void ScanTreeBuilder::leave() {
    if (levels_.empty()) return;
    // A copy, since the level is popped below while its sums are still needed for the parent. What
    // prune changes is seen only in this copy.
    Level level = levels_.back();
    if (pending_.size() - level.files_at > kFilesKept) prune(level);
    ScanFolder& folder = tree_.folders_[level.id];
    ScanSizeTree::Record& record = tree_.records_[level.id];

    // 1. The files, largest first, ties by name, into one stream.
    auto first = pending_.begin() + static_cast<std::ptrdiff_t>(level.files_at);
    // Taken after prune, which may move the string's storage. names_ must not grow until the
    // stream is written.
    const char* names = names_.data() + level.names_at;
    std::sort(first, pending_.end(), [this, names](const Pending& a, const Pending& b) {
        const int64_t ma = measure(a), mb = measure(b);
        if (ma != mb) return ma > mb;
        const int c = std::memcmp(names + a.name_at, names + b.name_at, std::min(a.name_length, b.name_length));
        return c != 0 ? c < 0 : a.name_length < b.name_length;
    });
    StreamHead head;
    // The loop below finds the newest of these kept files, which write_file needs as the base for
    // every time in the stream.
    head.kept = static_cast<uint64_t>(pending_.end() - first);
    head.smaller = level.smaller;
    head.smaller_size = level.smaller_size;
    head.smaller_on_disk = level.smaller_on_disk;
    head.smaller_newest = level.smaller_newest;
    for (auto p = first; p != pending_.end(); ++p)
        if (p == first || p->mtime > head.base_mtime) head.base_mtime = p->mtime;
    if (head.kept > 0 || head.smaller > 0) {
        size_t room = kHeadBytes;
        for (auto p = first; p != pending_.end(); ++p) room += file_bytes_at_most(p->name_length);
        // stream_ is kept between folders and only grows, so its size says nothing about the
        // current stream; the length comes from the writer's position.
        if (stream_.size() < room) stream_.resize(room);
        Writer out{stream_.data()};
        write_head(out, head);
        uint64_t previous_inode = 0;
        for (auto p = first; p != pending_.end(); ++p) {
            const StreamFile f{names + p->name_at, p->name_length, p->size, p->on_disk, p->mtime,
                               p->device, p->inode, p->flags};
            write_file(out, f, head, folder.device, &previous_inode);
        }
        const size_t bytes = static_cast<size_t>(out.at - stream_.data());
        // Copied once the true length is known, as room is a worst case and would waste most of
        // what it reserves in the arena.
        uint8_t* where = tree_.arena_->take(bytes, &record.stream_block, &record.stream_at);
        std::memcpy(where, stream_.data(), bytes);
        record.stream_bytes = static_cast<uint32_t>(bytes);
    }
    // Cuts the shared stacks back to where this folder began, so that the parent's files are at
    // the end again when the walk returns to it.
    pending_.resize(level.files_at);
    names_.resize(level.names_at);

    // 2. The totals, summed into the parent's.
    folder.size = level.size;
    folder.on_disk = level.on_disk;
    folder.files = level.files;
    folder.newest = level.newest;
    folder.unreadable = level.unreadable;

    // 3. The subfolders, largest first, ties by name.
    auto kids = children_.begin() + static_cast<std::ptrdiff_t>(level.children_at);
    // The subfolders were left before their parent, so their totals are already final and before
    // can compare them. Sorting them earlier would compare unfinished sums.
    std::sort(kids, children_.end(), [this](ScanFolderId a, ScanFolderId b) { return tree_.before(a, b); });
    record.list_at = static_cast<uint32_t>(tree_.lists_.size());
    record.list_count = static_cast<uint32_t>(children_.end() - kids);
    // Their own subfolders have already moved to lists_ and been cut from children_, so this range
    // is exactly the direct ones and lands in one unbroken run.
    tree_.lists_.insert(tree_.lists_.end(), kids, children_.end());
    children_.resize(level.children_at);

    levels_.pop_back();
    if (levels_.empty()) return;
    Level& parent = levels_.back();
    parent.size = add_bytes(parent.size, level.size);
    parent.on_disk = add_bytes(parent.on_disk, level.on_disk);
    // A folder without files has no meaningful newest time, so it is skipped. The test of
    // parent.files must come before the addition below, or the first subfolder with files could
    // not set the time unconditionally.
    if (level.files > 0 && (parent.files == 0 || level.newest > parent.newest)) parent.newest = level.newest;
    parent.files += level.files;
    parent.unreadable += level.unreadable;
}

// ---------------------------------------------------------------- 3. reading

bool ScanSizeTree::before(ScanFolderId a, ScanFolderId b) const {
    // Larger comes first. The builder's sort, the search in reorder_in_parent and the merge in
    // children rely on the same order: size downwards, then name by bytes, a shorter name before a
    // longer one that begins with it.
    const uint64_t ma = measure(folders_[a]), mb = measure(folders_[b]);
    if (ma != mb) return ma > mb;
    const Record& ra = records_[a];
    const Record& rb = records_[b];
    const int c = std::memcmp(names_.data() + ra.name_at, names_.data() + rb.name_at,
                              std::min(ra.name_length, rb.name_length));
    return c != 0 ? c < 0 : ra.name_length < rb.name_length;
}

std::string ScanSizeTree::name(ScanFolderId id) const {
    const Record& r = records_[id];
    return names_.substr(r.name_at, r.name_length);
}

// Walks to the root twice: once for the length, once to fill the text from its end. For "ann" in
// "/home" the length is 4 + 5 = 9; "ann" goes to 6, the separator stays at 5 and "/home" goes to
// 0.
std::string ScanSizeTree::path(ScanFolderId id) const {
    size_t length = 0;
    for (ScanFolderId f = id; f != kNoFolder; f = folders_[f].parent)
        length += records_[f].name_length + (folders_[f].parent != kNoFolder ? 1 : 0);
    std::string text(length, '/');
    for (ScanFolderId f = id; f != kNoFolder; f = folders_[f].parent) {
        const Record& r = records_[f];
        length -= r.name_length;
        std::memcpy(&text[length], names_.data() + r.name_at, r.name_length);
        if (folders_[f].parent != kNoFolder) --length;  // the "/" before it
    }
    return text;
}

// A folder counts as within itself.
bool ScanSizeTree::within(ScanFolderId id, ScanFolderId ancestor) const {
    for (ScanFolderId f = id; f != kNoFolder; f = folders_[f].parent)
        if (f == ancestor) return true;
    return false;
}

// Goes down from the root one name at a time, comparing bytes exactly. It looks only through the
// lists, so a folder taken out of its parent's list is no longer found although its record
// remains.
ScanFolderId ScanSizeTree::find(const std::string& path) const {
    if (folders_.empty()) return kNoFolder;
    const Record& root_record = records_[0];
    if (path.compare(0, root_record.name_length, names_, root_record.name_at, root_record.name_length) != 0)
        return kNoFolder;
    size_t i = root_record.name_length;
    // The root's name has to end at a separator in the path: with the root "/data", "/database"
    // begins alike but is refused. A root whose name itself ends in a separator needs no further
    // one.
    if (i < path.size() && !scan_tree_separator(path[i]) && !(i > 0 && scan_tree_separator(path[i - 1]))) return kNoFolder;
    ScanFolderId at = 0;
    while (i < path.size()) {
        while (i < path.size() && scan_tree_separator(path[i])) ++i;
        if (i == path.size()) break;
        size_t end = i;
        while (end < path.size() && !scan_tree_separator(path[end])) ++end;
        const Record& r = records_[at];
        ScanFolderId next = kNoFolder;
        for (uint32_t k = 0; k < r.list_count && next == kNoFolder; ++k) {
            const ScanFolderId child = lists_[r.list_at + k];
            const Record& c = records_[child];
            if (c.name_length == end - i && std::memcmp(names_.data() + c.name_at, path.data() + i, end - i) == 0)
                next = child;
        }
        if (next == kNoFolder) return kNoFolder;
        at = next;
        i = end;
    }
    return at;
}

// A copy in the list's order, so the caller's loop isn't disturbed when a removal shifts the list.
std::vector<ScanFolderId> ScanSizeTree::subfolders(ScanFolderId id) const {
    const Record& r = records_[id];
    return std::vector<ScanFolderId>(lists_.begin() + r.list_at, lists_.begin() + r.list_at + r.list_count);
}

namespace {

// Calls visit for each file of a stream, in its order.
template <typename Visit>
void each_file(const uint8_t* p, uint64_t folder_device, Visit&& visit) {
    StreamHead head;
    p = read_head(p, &head);
    uint64_t previous_inode = 0;
    for (uint64_t i = 0; i < head.kept; ++i) {
        StreamFile f;
        p = read_file(p, head, folder_device, &previous_inode, &f);
        visit(f);
    }
}

ScanTreeEntry entry_of(const StreamFile& f) {
    ScanTreeEntry e;
    e.kind = ScanTreeEntry::Kind::file;
    e.name.assign(f.name, f.name_length);
    e.size = f.size > 0 ? static_cast<uint64_t>(f.size) : 0;
    e.on_disk = f.on_disk > 0 ? static_cast<uint64_t>(f.on_disk) : 0;
    e.mtime = f.mtime;
    e.files = 1;
    e.device = f.device;
    e.inode = f.inode;
    e.link = (f.flags & kTreeFileLink) != 0;
    e.once = (f.flags & kTreeFileOnce) != 0;
    return e;
}

}  // namespace

// The kept files alone, largest first as they were written; the rest appear only as the sums that
// smaller returns.
std::vector<ScanTreeEntry> ScanSizeTree::files(ScanFolderId id) const {
    std::vector<ScanTreeEntry> list;
    const Record& r = records_[id];
    if (r.stream_bytes == 0) return list;
    each_file(arena_->at(r.stream_block, r.stream_at), folders_[id].device,
              [&](const StreamFile& f) { list.push_back(entry_of(f)); });
    return list;
}

std::string ScanSizeTree::smaller_text(int64_t count, uint64_t size) {
    return scan_count_text(count, "smaller file", "smaller files") + ", " + human_total(size);
}

ScanTreeEntry ScanSizeTree::smaller(ScanFolderId id) const {
    ScanTreeEntry e;
    e.kind = ScanTreeEntry::Kind::smaller;
    e.files = 0;
    const Record& r = records_[id];
    // Only the head is read, not the files. A folder without a stream gives an entry with 0 files,
    // which children leaves out.
    if (r.stream_bytes > 0) {
        StreamHead head;
        read_head(arena_->at(r.stream_block, r.stream_at), &head);
        e.files = head.smaller;
        e.size = head.smaller_size;
        e.on_disk = head.smaller_on_disk;
        e.mtime = head.smaller_newest;
    }
    e.name = smaller_text(e.files, on_disk_ ? e.on_disk : e.size);
    return e;
}

std::vector<ScanTreeEntry> ScanSizeTree::children(ScanFolderId id) const {
    const Record& r = records_[id];
    std::vector<ScanTreeEntry> kept = files(id);
    std::vector<ScanTreeEntry> list;
    list.reserve(kept.size() + r.list_count + 1);
    auto folder_entry = [this](ScanFolderId child) {
        const ScanFolder& f = folders_[child];
        ScanTreeEntry e;
        e.kind = ScanTreeEntry::Kind::folder;
        e.name = name(child);
        e.folder = child;
        e.size = f.size;
        e.on_disk = f.on_disk;
        e.mtime = f.newest;
        e.files = f.files;
        e.device = f.device;
        e.inode = f.inode;
        e.link = f.link;
        return e;
    };
    // Both lists are in order already: merged, ties by name.
    size_t k = 0, d = 0;
    while (k < kept.size() || d < r.list_count) {
        bool take_folder;
        if (k == kept.size()) {
            take_folder = true;
        } else if (d == r.list_count) {
            take_folder = false;
        } else {
            const ScanFolderId child = lists_[r.list_at + d];
            const uint64_t mf = measure(folders_[child]), mk = measure(kept[k]);
            // Compares in the way both lists were sorted; another rule here would give a merged
            // list that is out of order.
            take_folder = mf != mk ? mf > mk : name(child) < kept[k].name;
        }
        if (take_folder) {
            list.push_back(folder_entry(lists_[r.list_at + d++]));
        } else {
            list.push_back(std::move(kept[k++]));
        }
    }
    ScanTreeEntry rest = smaller(id);
    if (rest.files > 0) {
        const uint64_t m = measure(rest);
        // Placed before the first entry that is strictly less, so after those of equal size. This
        // works because the list is already in falling order.
        auto at = std::find_if(list.begin(), list.end(), [&](const ScanTreeEntry& e) { return measure(e) < m; });
        list.insert(at, std::move(rest));
    }
    return list;
}

// Tells what a path stands for: a folder gives its id and an empty file_name, a kept file gives
// its folder's id and its name. A file counted among the smaller ones has no name in the stream
// and gives kNoFolder.
ScanFolderId ScanSizeTree::locate(const std::string& path, std::string* file_name) const {
    file_name->clear();
    const ScanFolderId folder = find(path);
    if (folder != kNoFolder) return folder;
    size_t end = path.size();
    while (end > 0 && scan_tree_separator(path[end - 1])) --end;
    size_t slash = end;
    while (slash > 0 && !scan_tree_separator(path[slash - 1])) --slash;
    // slash is now where the last name begins: 6 in "/home/a.txt", whose end is 11. Without a
    // separator before the name there is no folder to look in.
    if (slash == 0 || slash == end) return kNoFolder;
    const ScanFolderId parent = find(path.substr(0, slash));
    if (parent == kNoFolder) return kNoFolder;
    const std::string name = path.substr(slash, end - slash);
    const Record& r = records_[parent];
    if (r.stream_bytes == 0) return kNoFolder;
    bool found = false;
    each_file(arena_->at(r.stream_block, r.stream_at), folders_[parent].device, [&](const StreamFile& f) {
        if (f.name_length == name.size() && std::memcmp(f.name, name.data(), name.size()) == 0) found = true;
    });
    if (!found) return kNoFolder;
    *file_name = name;
    return parent;
}

// ---------------------------------------------------------------- 4. changes

void ScanSizeTree::subtract_upwards(ScanFolderId from, uint64_t size, uint64_t on_disk, int64_t files,
                                    long unreadable) {
    // Begins with from itself and goes on through the root. Counts stop at 0, as the byte totals
    // do.
    for (ScanFolderId f = from; f != kNoFolder; f = folders_[f].parent) {
        ScanFolder& folder = folders_[f];
        folder.size = less_bytes(folder.size, size);
        folder.on_disk = less_bytes(folder.on_disk, on_disk);
        folder.files = std::max<int64_t>(0, folder.files - files);
        folder.unreadable = std::max<long>(0, folder.unreadable - unreadable);
    }
}

// The newest time among a folder's own files, kept and smaller; INT64_MIN
// when it has none.
int64_t ScanSizeTree::own_newest(ScanFolderId id) const {
    const Record& r = records_[id];
    if (r.stream_bytes == 0) return INT64_MIN;
    StreamHead head;
    read_head(arena_->at(r.stream_block, r.stream_at), &head);
    int64_t newest = INT64_MIN;
    // base_mtime is the newest kept time already, so the files need not be read.
    if (head.kept > 0) newest = head.base_mtime;
    if (head.smaller > 0) newest = std::max(newest, head.smaller_newest);
    return newest;
}

// The newest time can't be corrected by subtraction, so it is worked out again from the folder's
// own files and its direct subfolders. Streams, lists and file counts must be up to date before
// the call.
void ScanSizeTree::renew_newest_upwards(ScanFolderId from) {
    for (ScanFolderId f = from; f != kNoFolder; f = folders_[f].parent) {
        int64_t newest = own_newest(f);
        const Record& r = records_[f];
        for (uint32_t k = 0; k < r.list_count; ++k) {
            const ScanFolder& child = folders_[lists_[r.list_at + k]];
            if (child.files > 0) newest = std::max(newest, child.newest);
        }
        if (newest == INT64_MIN) newest = 0;
        // Above the first folder an unchanged time ends the walk, because a parent takes nothing
        // but this value and whether there are files from its subfolder.
        if (newest == folders_[f].newest && f != from) return;
        folders_[f].newest = newest;
    }
}

// Moves id to its place among its siblings after its size changed, and each
// ancestor among its own, since theirs changed with it.
void ScanSizeTree::reorder_in_parent(ScanFolderId id) {
    for (ScanFolderId f = id; folders_[f].parent != kNoFolder; f = folders_[f].parent) {
        const Record& r = records_[folders_[f].parent];
        auto first = lists_.begin() + r.list_at;
        auto last = first + r.list_count;
        auto at = std::find(first, last, f);
        if (at == last) continue;
        // Within the parent's range alone: the other folders' ranges stay.
        std::rotate(at, at + 1, last);
        auto place =
            std::lower_bound(first, last - 1, f, [this](ScanFolderId a, ScanFolderId b) { return before(a, b); });
        std::rotate(place, last - 1, last);
    }
}

bool ScanSizeTree::remove_file(ScanFolderId id, const std::string& file_name) {
    if (id >= folders_.size() || folders_[id].removed) return false;
    Record& r = records_[id];
    if (r.stream_bytes == 0) return false;
    const uint8_t* p = arena_->at(r.stream_block, r.stream_at);
    StreamHead head;
    // Read for the sums of the smaller files, which are carried over unchanged; the files
    // themselves come from each_file below.
    read_head(p, &head);
    std::vector<StreamFile> kept;
    bool found = false;
    StreamFile gone{};
    each_file(p, folders_[id].device, [&](const StreamFile& f) {
        if (!found && f.name_length == file_name.size() && std::memcmp(f.name, file_name.data(), f.name_length) == 0) {
            found = true;
            gone = f;
        } else {
            kept.push_back(f);
        }
    });
    if (!found) return false;
    // Written again without it; the names still point into the old stream,
    // which is left where it lies.
    StreamHead fresh = head;
    fresh.kept = kept.size();
    // The removed file may have been the newest, so the base is found again. A base that is too
    // new would still read back, but own_newest would report the time of a file that is gone.
    for (size_t i = 0; i < kept.size(); ++i)
        if (i == 0 || kept[i].mtime > fresh.base_mtime) fresh.base_mtime = kept[i].mtime;
    if (fresh.kept > 0 || fresh.smaller > 0) {
        size_t room = kHeadBytes;
        for (const StreamFile& f : kept) room += file_bytes_at_most(f.name_length);
        std::vector<uint8_t> buffer(room);
        Writer out{buffer.data()};
        write_head(out, fresh);
        uint64_t previous_inode = 0;
        for (const StreamFile& f : kept) write_file(out, f, fresh, folders_[id].device, &previous_inode);
        const size_t bytes = static_cast<size_t>(out.at - buffer.data());
        uint8_t* where = arena_->take(bytes, &r.stream_block, &r.stream_at);
        std::memcpy(where, buffer.data(), bytes);
        r.stream_bytes = static_cast<uint32_t>(bytes);
    } else {
        r.stream_bytes = 0;
    }
    // Its entry in counted_ goes too. The folder is compared as well as device and inode, so
    // entries held by other folders stay.
    if (gone.flags & kTreeFileOnce) {
        counted_.erase(std::remove_if(counted_.begin(), counted_.end(),
                                      [&](const Counted& c) {
                                          return c.folder == id && c.device == gone.device && c.inode == gone.inode;
                                      }),
                       counted_.end());
    }
    // Totals first, since the next two calls read them: renew_newest_upwards skips subfolders with
    // no files left, and reorder_in_parent compares the new sizes.
    subtract_upwards(id, gone.size > 0 ? static_cast<uint64_t>(gone.size) : 0,
                     gone.on_disk > 0 ? static_cast<uint64_t>(gone.on_disk) : 0, 1, 0);
    renew_newest_upwards(id);
    reorder_in_parent(id);
    return true;
}

// Marks id and every folder beneath it removed, with a stack of its own.
void ScanSizeTree::mark_removed(ScanFolderId id) {
    std::vector<ScanFolderId> stack(1, id);
    while (!stack.empty()) {
        const ScanFolderId f = stack.back();
        stack.pop_back();
        // Folders keep their slot in folders_, as ids are positions there and taking one out would
        // shift the ids after it. The flag is what tells that an id is no longer in use.
        folders_[f].removed = true;
        const Record& r = records_[f];
        stack.insert(stack.end(), lists_.begin() + r.list_at, lists_.begin() + r.list_at + r.list_count);
    }
    // Done after the marking, because the flags just set decide which entries go.
    counted_.erase(std::remove_if(counted_.begin(), counted_.end(),
                                  [&](const Counted& c) { return folders_[c.folder].removed; }),
                   counted_.end());
}

bool ScanSizeTree::remove_folder(ScanFolderId id) {
    // The root has no parent list to be taken from, so it is refused, as are ids out of range and
    // folders already removed.
    if (id == 0 || id >= folders_.size() || folders_[id].removed) return false;
    const ScanFolder gone = folders_[id];
    const ScanFolderId parent = gone.parent;
    Record& pr = records_[parent];
    auto first = lists_.begin() + pr.list_at;
    auto at = std::find(first, first + pr.list_count, id);
    if (at != first + pr.list_count) {
        // Closes the gap within the parent's own range and keeps its order: 4 7 9 without 7
        // becomes 4 9 9 with a count of 2. The last slot is left unused, so the ranges of other
        // folders don't move.
        std::copy(at + 1, first + pr.list_count, at);
        --pr.list_count;
    }
    mark_removed(id);
    // Begins at the parent; the removed folder keeps its own last totals. Its unreadable count
    // goes with it.
    subtract_upwards(parent, gone.size, gone.on_disk, gone.files, gone.unreadable);
    renew_newest_upwards(parent);
    reorder_in_parent(parent);
    return true;
}

// Puts the tree fresh, one folder walked again, in the place of folder id,
// which keeps its id, name and place; the ancestors' totals follow.
void ScanSizeTree::graft(ScanFolderId id, ScanSizeTree& fresh) {
    // 1. The old contents go.
    ScanFolder& old = folders_[id];
    // Copied now, because step 2 overwrites this folder's totals and may move folders_ while step
    // 3 still has to subtract the old ones.
    const uint64_t old_size = old.size, old_on_disk = old.on_disk;
    const int64_t old_files = old.files;
    const long old_unreadable = old.unreadable;
    {
        const Record& r = records_[id];
        for (uint32_t k = 0; k < r.list_count; ++k) mark_removed(lists_[r.list_at + k]);
        // mark_removed was called for the subfolders only, as id itself lives on, so its own
        // entries have to be dropped here.
        counted_.erase(std::remove_if(counted_.begin(), counted_.end(),
                                      [id](const Counted& c) { return c.folder == id; }),
                       counted_.end());
    }

    // 2. The fresh folders after the others, their names, lists and
    // streams moved over.
    const uint32_t base = static_cast<uint32_t>(folders_.size());
    // The fresh root becomes id and the others follow the existing folders. With base 100 and id
    // 7, fresh 0 becomes 7, 1 becomes 100 and 4 becomes 103. The loop that appends the folders
    // begins at 1 to match this.
    auto remap = [&](ScanFolderId k) { return k == 0 ? id : base + k - 1; };
    // The shifts are taken before anything is appended; afterwards the old ends would no longer be
    // known.
    const uint32_t name_shift = static_cast<uint32_t>(names_.size());
    const uint32_t list_shift = static_cast<uint32_t>(lists_.size());
    const uint32_t block_shift = static_cast<uint32_t>(arena_->blocks.size());
    names_ += fresh.names_;
    for (ScanFolderId k : fresh.lists_) lists_.push_back(remap(k));
    if (!fresh.arena_->blocks.empty()) {
        for (size_t b = 0; b < fresh.arena_->blocks.size(); ++b) {
            // The blocks change owner without copying the streams, and offsets inside a block stay
            // as they are, so only block numbers need shifting.
            arena_->blocks.push_back(std::move(fresh.arena_->blocks[b]));
            arena_->capacity.push_back(fresh.arena_->capacity[b]);
        }
        // used belongs to the last block, which is now the fresh tree's last one. Keeping the old
        // figure could make take hand out bytes already in use. What was free in the former last
        // block stays unused.
        arena_->used = fresh.arena_->used;
    }
    auto moved = [&](Record r) {
        r.name_at += name_shift;
        r.list_at += list_shift;
        if (r.stream_bytes > 0) r.stream_block += block_shift;
        return r;
    };
    for (size_t k = 1; k < fresh.folders_.size(); ++k) {
        ScanFolder f = fresh.folders_[k];
        f.parent = remap(f.parent);
        folders_.push_back(f);
        records_.push_back(moved(fresh.records_[k]));
    }
    {
        // name_at and name_length are left out on purpose of the copy below, so the folder keeps
        // its own name. The references are taken only now, after the arrays have stopped growing.
        Record& r = records_[id];
        const Record fr = moved(fresh.records_[0]);
        r.list_at = fr.list_at;
        r.list_count = fr.list_count;
        r.stream_block = fr.stream_block;
        r.stream_at = fr.stream_at;
        r.stream_bytes = fr.stream_bytes;
        ScanFolder& f = folders_[id];
        const ScanFolder& ff = fresh.folders_[0];
        f.size = ff.size;
        f.on_disk = ff.on_disk;
        f.files = ff.files;
        f.newest = ff.newest;
        f.unreadable = ff.unreadable;
        // Goes with the stream, which leaves out the device of files that lie on the folder's own.
        f.device = ff.device;
        f.inode = ff.inode;
        f.read_error = ff.read_error;
    }
    for (const Counted& c : fresh.counted_)
        counted_.push_back(Counted{c.device, c.inode, remap(c.folder)});

    // 3. The ancestors: the old totals out, the new in.
    const ScanFolder& now = folders_[id];
    for (ScanFolderId p = now.parent; p != kNoFolder; p = folders_[p].parent) {
        ScanFolder& a = folders_[p];
        // The old total is taken out before the new one is added: 100 with 30 replaced by 50 gives
        // 120.
        a.size = add_bytes(less_bytes(a.size, old_size), now.size);
        a.on_disk = add_bytes(less_bytes(a.on_disk, old_on_disk), now.on_disk);
        a.files = std::max<int64_t>(0, a.files - old_files) + now.files;
        a.unreadable = std::max<long>(0, a.unreadable - old_unreadable) + now.unreadable;
    }
    // The folder's own time came from the fresh tree, so the renewal begins at its parent.
    // Reordering comes last, once the totals of the folder and its ancestors are final.
    if (now.parent != kNoFolder) renew_newest_upwards(now.parent);
    reorder_in_parent(id);
}

// The nodes and chunks of the parallel walk: building a chunk from a
// reader's buffers in one block, and freeing it.
#include "scan/walk_nodes.h"
#include "scan/ranking.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace scan_walk {

namespace {

// Destroys a chunk and the subdirectories in it, leaving its block. The
// chunks those subdirectories still hold go to below instead of being freed
// by their destructors.
void destroy_one(Chunk* chunk, std::vector<Chunk*>* below) {
    // child_count grows as store_chunk constructs each node, so this loop reaches constructed
    // nodes only, even in a chunk that was left half built.
    for (uint32_t i = 0; i < chunk->child_count; ++i) {
        DirNode& child = chunk->children()[i];
        // The held chunks are only noted here. None is freed yet, so held->next can still be read.
        for (Chunk* held = child.first_chunk; held; held = held->next) below->push_back(held);
        // With its list emptied, ~DirNode finds no chunk to free and so does not come back into
        // free_chunk. It still runs close_listing for the child.
        child.first_chunk = child.last_chunk = nullptr;
        child.~DirNode();
    }
    chunk->~Chunk();
}

// Destroys a chunk and its subdirectories, leaving its block, and frees
// whatever chunks lie below them. A walk that stops holds chunks read ahead
// at every level of a deep chain: they are freed in a loop, not by one
// destructor calling the next, which would take a frame per level.
void destroy_chunk(Chunk* chunk) {
    // This vector takes the place of the call stack: however deep the chain, the depth of calls
    // stays the same and only the vector grows.
    std::vector<Chunk*> below;
    destroy_one(chunk, &below);
    while (!below.empty()) {
        Chunk* next = below.back();
        below.pop_back();
        // next's own subdirectories are destroyed before its block is deleted, since they lie
        // inside that block. The block of the chunk passed in is left to the caller: free_chunk
        // deletes it, pass_chunk puts it on a list.
        destroy_one(next, &below);
        ::operator delete(next);
    }
}

// A block on its way back, its chunk destroyed.
struct ReturnedBlock {
    // Written over the start of the destroyed chunk's memory, so that queueing a block needs no
    // allocation.
    ReturnedBlock* next;
    size_t bytes;
};

}  // namespace

// Null is accepted and does nothing. The subdirectories and all chunks below them go too, so no
// pointer to a node or name in the chunk may be used afterwards.
void free_chunk(Chunk* chunk) {
    if (!chunk) return;
    destroy_chunk(chunk);
    ::operator delete(chunk);
}

// Hands the chunk's block back to the BlockReturns it was made with, where free_returned later
// deletes it. Unlike free_chunk it needs a chunk that is not null.
void pass_chunk(Chunk* chunk) {
    // Both fields are copied out first, because destroy_chunk ends the life of the header that
    // holds them.
    BlockReturns* maker = chunk->maker;
    const size_t bytes = chunk->block_bytes;
    // The limit is a soft one: the load and the later fetch_add are separate steps, so several
    // threads passing at once can go somewhat over kReturnBytes. A chunk without a maker, or one
    // that would pass the limit, is freed right here.
    if (!maker || maker->bytes.load(std::memory_order_relaxed) + bytes > kReturnBytes) {
        free_chunk(chunk);
        return;
    }
    destroy_chunk(chunk);
    ReturnedBlock* block = new (static_cast<void*>(chunk)) ReturnedBlock{nullptr, bytes};
    // Counted before the block is put on the list. A free_returned that takes the block therefore
    // subtracts bytes that are already in the count, which cannot wrap below zero.
    maker->bytes.fetch_add(bytes, std::memory_order_relaxed);
    void* head = maker->head.load(std::memory_order_relaxed);
    // A failed exchange reloads head, so next is set again on each try. The release order makes
    // next and bytes visible to the thread that takes the list with acquire.
    do {
        block->next = static_cast<ReturnedBlock*>(head);
    } while (!maker->head.compare_exchange_weak(head, block, std::memory_order_release, std::memory_order_relaxed));
}

void free_returned(BlockReturns& returns) {
    // A cheap look before the exchange. A block pushed just after it is not lost, it waits for the
    // next call.
    if (!returns.head.load(std::memory_order_relaxed)) return;
    // All at once, so that no block is taken twice.
    ReturnedBlock* block = static_cast<ReturnedBlock*>(returns.head.exchange(nullptr, std::memory_order_acquire));
    size_t bytes = 0;
    while (block) {
        // Read before the delete, since the link lies in the block being deleted.
        ReturnedBlock* next = block->next;
        bytes += block->bytes;
        ::operator delete(block);
        block = next;
    }
    // Only the bytes of the blocks taken are subtracted. Blocks pushed since the exchange stay
    // counted, as they are still on the list.
    returns.bytes.fetch_sub(bytes, std::memory_order_relaxed);
}

// Frees the chunks still on the node's list, then closes its listing. Calls do not nest with the
// depth of the tree: free_chunk empties the lists of the nodes below before it runs their
// destructors.
DirNode::~DirNode() {
    while (first_chunk) {
        Chunk* next = first_chunk->next;
        free_chunk(first_chunk);
        first_chunk = next;
    }
    close_listing(this);
}

// Appends position in a code of 1, 2 or 5 bytes whose byte order is the order of the numbers. The
// first byte tells the length: up to 0x7F for one byte, 0x80 to 0xBF for two, 0xC0 for five. So 5
// becomes 05, 300 (0x012C) becomes 81 2C, and 0x4000 becomes C0 00 00 40 00.
bool append_code(uint8_t* key, uint8_t* length, size_t position) {
    uint8_t code[5];
    size_t n = 0;
    if (position < 0x80) {
        code[n++] = static_cast<uint8_t>(position);
    } else if (position < 0x4000) {
        code[n++] = static_cast<uint8_t>(0x80 | (position >> 8));
        code[n++] = static_cast<uint8_t>(position & 0xFF);
    } else {
        code[n++] = 0xC0;
        for (int shift = 24; shift >= 0; shift -= 8) code[n++] = static_cast<uint8_t>((position >> shift) & 0xFF);
    }
    // A code that does not fit is not written in part: key and length stay as they were, and
    // store_chunk then marks the key as full.
    if (*length + n > kKeyBytes) return false;
    std::memcpy(key + *length, code, n);
    *length = static_cast<uint8_t>(*length + n);
    return true;
}

void add_item(Scratch& scratch, const char* name, size_t length, uint8_t kind, int64_t size, int64_t mtime,
              int64_t on_disk, uint64_t device, uint64_t inode) {
    Item item;
    // The offset is taken before the name is appended. It is an offset and not a pointer because
    // names may move as it grows; store_chunk turns it into a pointer for the subdirectories.
    item.name_offset = static_cast<uint32_t>(scratch.names.size());
    item.name_length = static_cast<uint16_t>(length);
    item.kind = kind;
    item.flags = 0;
    item.size = size;
    item.mtime = mtime;
    item.on_disk = on_disk;
    item.device = device;
    item.links = 0;
    item.inode = inode;
    scratch.names.append(name, length);
    scratch.items.push_back(item);
}

// Adds the directory twice: as an item, for its name and place in the listing, and as a Subdir,
// from which store_chunk makes a node. sub.item ties the two together by index. The reference
// returned is to the last element, so finish with it before adding another.
Scratch::Subdir& add_subdir(Scratch& scratch, const char* name, size_t length, uint64_t device, uint64_t inode,
                            bool deferred, bool outside) {
    add_item(scratch, name, length, kItemDirectory, 0, 0, 0);
    scratch.subdirs.emplace_back();
    Scratch::Subdir& sub = scratch.subdirs.back();
    sub.item = static_cast<uint32_t>(scratch.items.size() - 1);
    sub.device = device;
    sub.inode = inode;
    sub.deferred = deferred;
    sub.outside = outside;
    return sub;
}

void add_file(Scratch& scratch, const ScanEntryFacts& entry, ScanVerdict verdict, int64_t size, int64_t mtime,
              int64_t on_disk, uint64_t device, uint64_t inode) {
    // A file_once file gets a kind of its own, which keeps it out of the sums store_chunk makes of
    // the plain files and puts its position among the others.
    add_item(scratch, entry.name, entry.length, verdict == ScanVerdict::file_once ? kItemFileOnce : kItemFile, size,
             mtime, on_disk, device, inode);
    // Set on the item just added, after add_item has cleared both flags and links.
    if (entry.link) scratch.items.back().flags = kItemLink;
    scratch.items.back().links = entry.links;
}

void add_left_out(const WalkState& ws, Scratch& scratch, const ScanEntryFacts& entry) {
    // Only a real directory leaves a trace, and only when the tree is kept. Files and links that
    // are left out add nothing.
    if (!ws.keep_tree || !entry.directory || entry.link) return;
    add_item(scratch, entry.name, entry.length, kItemExcluded, 0, 0, 0);
    // Left out by -x rather than by a pattern: on another device than the root.
    scratch.items.back().links =
        ws.rules.one_file_system && entry.device_known && entry.device != ws.rules.root_device ? 1 : 0;
}

Scratch::Subdir& add_directory(Scratch& scratch, const DirNode* node, const ScanEntryFacts& entry,
                               ScanVerdict verdict, uint64_t device, uint64_t inode) {
    // A linked directory starts deferred and counts as outside. Outside is passed down: what lies
    // below such a directory is outside too, though it was reached by no link of its own.
    const bool linked = verdict == ScanVerdict::linked_directory;
    return add_subdir(scratch, entry.name, entry.length, device, inode, linked, linked || node->outside);
}

// Climbs from node to the root, then joins the names in reverse. The root has no parent and adds
// no name, so it gives "", and b in a below the root gives "a/b".
std::string relative_path(const DirNode* node) {
    std::vector<const DirNode*> chain;
    for (const DirNode* n = node; n && n->parent; n = n->parent) chain.push_back(n);
    std::string path;
    for (size_t i = chain.size(); i-- > 0;) {
        if (!path.empty()) path += '/';
        path.append(chain[i]->name, chain[i]->name_length);
    }
    return path;
}

std::string relative_path(const WalkState& ws, const DirNode* node) {
    std::string below = relative_path(node);
    if (ws.relative_base.empty()) return below;
    // No "/" is added for the root itself: with the base "x" the root gives "x" and a/b gives
    // "x/a/b".
    return below.empty() ? ws.relative_base : ws.relative_base + "/" + below;
}

// Copies what a reader gathered in scratch into one block and makes a pending or deferred node for
// each subdirectory. *counted receives the number of pending ones. An empty scratch gives null and
// a count of 0.
Chunk* store_chunk(DirNode* node, Scratch& scratch, int* counted) {
    static_assert(alignof(DirNode) <= alignof(std::max_align_t), "blocks come from operator new");
    static_assert(sizeof(DirNode) % alignof(Item) == 0, "items follow the nodes");
    *counted = 0;
    size_t children = scratch.subdirs.size();
    size_t items = scratch.items.size();
    if (items == 0) return nullptr;
    ChunkFiles files;
    size_t file_count = 0;
    for (const Item& item : scratch.items) {
        if (item.kind != kItemFile) continue;
        // The first file sets newest whatever its time, so that times before the epoch are not
        // lost against the starting value.
        if (file_count++ == 0 || item.mtime > files.newest) files.newest = item.mtime;
        files.bytes = scan_add_bytes(files.bytes, item.size);
        files.on_disk = scan_add_bytes(files.on_disk, item.on_disk);
        files.largest = std::max(files.largest, item.size);
        files.largest_on_disk = std::max(files.largest_on_disk, item.on_disk);
    }
    // With no plain file, every item is one of the others and no position is stored. Of 5 items
    // with 3 plain files, 2 positions are kept; of 5 with none, no position is kept, though
    // other_count is 5.
    const size_t others = file_count > 0 ? items - file_count : 0;  // positions kept
    // The block: the header, the sums of the plain files if there are any,
    // the subdirectories, the items, the positions of the others, the names.
    const size_t items_at = chunk_head(file_count > 0) + children * sizeof(DirNode);
    // Sizes run from the strictest alignment to the loosest: the items follow the nodes, the
    // 4-byte positions follow the items, and the names, which need no alignment, come last.
    const size_t names_at = items_at + items * sizeof(Item) + others * sizeof(uint32_t);
    const size_t bytes = names_at + scratch.names.size();
    char* block = static_cast<char*>(::operator new(bytes));
    Chunk* chunk = new (block) Chunk;
    chunk->maker = scratch.returns;
    chunk->block_bytes = static_cast<uint32_t>(bytes);
    chunk->item_count = static_cast<uint32_t>(items);
    chunk->other_count = static_cast<uint32_t>(items - file_count);
    if (file_count > 0) new (const_cast<ChunkFiles*>(chunk->files())) ChunkFiles(files);
    chunk->items = reinterpret_cast<Item*>(block + items_at);
    char* names = block + names_at;
    chunk->names = names;
    std::memcpy(chunk->items, scratch.items.data(), items * sizeof(Item));
    if (!scratch.names.empty()) std::memcpy(names, scratch.names.data(), scratch.names.size());
    uint32_t* other_positions = const_cast<uint32_t*>(chunk->others());
    if (others > 0)
        for (uint32_t i = 0, n = 0; i < items; ++i)
            if (scratch.items[i].kind != kItemFile) other_positions[n++] = i;
    DirNode* nodes = chunk->children();
    for (uint32_t i = 0; i < children; ++i) {
        Scratch::Subdir& sub = scratch.subdirs[i];
        DirNode& child = *new (&nodes[i]) DirNode;
        // Raised right after each construction, so that destroy_one runs a destructor for exactly
        // the nodes that exist.
        chunk->child_count = i + 1;  // constructed so far, for free_chunk
        // The chunk's copy of the item, not the one in scratch, receives the pointer to the node.
        Item& item = chunk->items[sub.item];
        item.child = &child;
        child.parent = node;
        child.name = names + item.name_offset;
        child.name_length = item.name_length;
        child.depth = node->depth + 1;
        // A child's key is its parent's key followed by the code of its position. With the parent
        // at 02 and the position 3 it is 02 03.
        std::memcpy(child.key, node->key, node->key_length);
        child.key_length = node->key_length;
        if (node->key_length == kKeyBytes || !append_code(child.key, &child.key_length, node->positions))
            child.key_length = kKeyBytes;  // full: deeper keys stop growing
        // The position counts on over all chunks stored for this node, so a subdirectory from a
        // later chunk sorts after those of earlier ones.
        ++node->positions;
        uint64_t order = 0;
        // The first 8 bytes of the key as one number, first byte highest and zeros past the end,
        // so that comparing two orders compares those bytes from the left. The key 02 03 gives
        // 0x0203000000000000. Keys that differ only later, or only by trailing zeros, give the
        // same order.
        for (size_t b = 0; b < 8; ++b) order = (order << 8) | (b < child.key_length ? child.key[b] : 0u);
        child.order = order;
        child.device = sub.device;
        child.inode = sub.inode;
        child.outside = sub.outside;
        // A deferred node is left out of *counted, and its own counted flag records that.
        child.state = sub.deferred ? NodeState::deferred : NodeState::pending;
        child.counted = !sub.deferred;
        if (child.counted) ++*counted;
        adopt_subdir(child, sub);
    }
    return chunk;
}

}  // namespace scan_walk

// The comparison of two trees of sizes (compare.h).
#include "scan/compare.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "scan/export.h"
#include "scan/scan.h"

namespace {

// The smaller is taken from the larger, because these are unsigned and the other way round would
// wrap to a huge number.
uint64_t magnitude(const ScanChange& c) { return c.after >= c.before ? c.after - c.before : c.before - c.after; }

// Of two changes, whether a ranks before b: the larger change, then by path.
bool ranks_before(const ScanChange& a, const ScanChange& b) {
    // The path settles ties, so the result does not depend on the order in which the walk met the
    // changes.
    const uint64_t ma = magnitude(a), mb = magnitude(b);
    if (ma != mb) return ma > mb;
    return a.path < b.path;
}

// The n largest changes offered, as a heap whose top is the weakest kept.
class TopChanges {
public:
    explicit TopChanges(size_t n) : n_(n) {}
    void offer(const std::string& path, uint64_t before, uint64_t after) {
        // Unchanged sizes never take a place. With n_ at 0 every offer is refused, which is how
        // scan_compare switches folders off.
        if (before == after || n_ == 0) return;
        ScanChange c;
        c.before = before;
        c.after = after;
        // ranks_before serves as the heap's "less than", so front() is the change that ranks last
        // of those kept. On equal magnitude only a path that sorts earlier gets in.
        if (kept_.size() == n_) {
            // Cheap refusal before the path is copied.
            const uint64_t weakest = magnitude(kept_.front());
            const uint64_t m = after >= before ? after - before : before - after;
            if (m < weakest || (m == weakest && !(path < kept_.front().path))) return;
        }
        c.path = path;
        kept_.push_back(std::move(c));
        std::push_heap(kept_.begin(), kept_.end(), ranks_before);
        // The heap holds one more than n_ for a moment, then drops its weakest. With n_ = 2 and
        // changes of 5 and 3 kept, an offer of 4 goes in and the 3 falls out, while an offer of 2
        // was refused above.
        if (kept_.size() > n_) {
            std::pop_heap(kept_.begin(), kept_.end(), ranks_before);
            kept_.pop_back();
        }
    }
    // Moves the list out, so it is to be called once, after the last offer.
    std::vector<ScanChange> ranked() {
        std::sort(kept_.begin(), kept_.end(), ranks_before);
        return std::move(kept_);
    }

private:
    size_t n_;
    std::vector<ScanChange> kept_;
};

// One place in both trees, still to be compared. At least one of the two ids is set, and path is
// built from the newer tree's root even for a folder that only the older one has.
struct Pair {
    ScanFolderId older, newer;  // kNoFolder: not on that side
    std::string path;
};

struct Named {
    std::string name;
    uint64_t measure;
    ScanFolderId folder;
};

// The kept files of a folder, sorted by name as merge needs them. A folder missing on this side
// gives an empty list, so all files of the other side come out unpaired.
std::vector<Named> files_of(const ScanSizeTree& tree, ScanFolderId id) {
    std::vector<Named> out;
    if (id == kNoFolder) return out;
    for (const ScanTreeEntry& entry : tree.files(id)) out.push_back(Named{entry.name, tree.measure(entry), kNoFolder});
    std::sort(out.begin(), out.end(), [](const Named& a, const Named& b) { return a.name < b.name; });
    return out;
}

std::vector<Named> folders_of(const ScanSizeTree& tree, ScanFolderId id) {
    std::vector<Named> out;
    if (id == kNoFolder) return out;
    for (ScanFolderId child : tree.subfolders(id)) {
        const ScanFolder& folder = tree.folder(child);
        // A folder marked removed is treated as not there, so it pairs with nothing and nothing
        // below it is visited on this side.
        if (folder.removed) continue;
        out.push_back(Named{tree.name(child), tree.measure(folder), child});
    }
    std::sort(out.begin(), out.end(), [](const Named& a, const Named& b) { return a.name < b.name; });
    return out;
}

// False for a missing folder too: with no folder there are no smaller files in which a name could
// hide.
bool has_smaller(const ScanSizeTree& tree, ScanFolderId id) { return id != kNoFolder && tree.smaller(id).files > 0; }

// Walks the two sorted lists together: each name once, with its entry on
// either side or both.
template <typename Visit>
void merge(const std::vector<Named>& a, const std::vector<Named>& b, Visit&& visit) {
    // Both lists must be sorted by name. With x, y in a and y, z in b the visits are (x, null),
    // (y, y) and (null, z).
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        // The test for the end of b comes first, so b[j] is never read past it. In the branch
        // below, i is checked against the end of a in the same way.
        if (j == b.size() || (i < a.size() && a[i].name < b[j].name)) {
            visit(&a[i++], nullptr);
        } else if (i == a.size() || b[j].name < a[i].name) {
            visit(nullptr, &b[j++]);
        } else {
            visit(&a[i++], &b[j++]);
        }
    }
}

// The signed difference of two unsigned sizes, held at the ends of the signed range where it does
// not fit.
int64_t difference(uint64_t before, uint64_t after) {
    if (after >= before) {
        const uint64_t d = after - before;
        return d > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(d);
    }
    const uint64_t d = before - after;
    // A drop of exactly 2^63 is INT64_MIN itself, and a larger one stops there. Negating is done
    // only for values that fit.
    return d > static_cast<uint64_t>(INT64_MAX) ? INT64_MIN : -static_cast<int64_t>(d);
}

}  // namespace

std::string scan_change_text(int64_t change) {
    // INT64_MIN has no positive counterpart, so 1 is added before negating and again after, in
    // unsigned: -5 goes to 4, then 5. A change of 0 is shown with "+".
    const uint64_t size = change < 0 ? static_cast<uint64_t>(-(change + 1)) + 1 : static_cast<uint64_t>(change);
    return (change < 0 ? "-" : "+") + human_total(size);
}

ScanFolderId scan_same_folder(const ScanSizeTree& older, const ScanSizeTree& newer, ScanFolderId folder) {
    // The names from the root down to folder, then the same walk in older.
    std::vector<ScanFolderId> chain;
    // Gathers the ids from folder upwards, the root left out, so for the root itself the chain is
    // empty and older's root is the answer.
    for (ScanFolderId id = folder; id != newer.root() && id != kNoFolder; id = newer.folder(id).parent) chain.push_back(id);
    ScanFolderId there = older.root();
    // Runs from the end of the chain, which is the folder nearest the root. Each step searches all
    // subfolders of one older folder by name, so the cost follows their number at every level.
    for (size_t i = chain.size(); i-- > 0;) {
        const std::string name = newer.name(chain[i]);
        ScanFolderId next = kNoFolder;
        for (ScanFolderId child : older.subfolders(there))
            if (older.name(child) == name) next = child;
        // One name missing on the way is enough: nothing below it can have a counterpart.
        if (next == kNoFolder) return kNoFolder;
        there = next;
    }
    return there;
}

bool scan_entry_change(const ScanSizeTree& older, const ScanSizeTree& newer, ScanFolderId folder,
                       const ScanTreeEntry& entry, int64_t* change) {
    const uint64_t after = newer.measure(entry);
    const ScanFolderId there = scan_same_folder(older, newer, folder);
    // Stays 0 when older has no such folder, so the entry's whole present size counts as the
    // change.
    uint64_t before = 0;
    if (there != kNoFolder) {
        switch (entry.kind) {
            case ScanTreeEntry::Kind::folder: {
                // Looked up by the subfolder's own path from the root, so a folder of the same
                // name elsewhere is not taken for it.
                const ScanFolderId same = scan_same_folder(older, newer, entry.folder);
                if (same != kNoFolder) before = older.measure(older.folder(same));
                break;
            }
            case ScanTreeEntry::Kind::smaller:
                // The smaller files are compared sum with sum, since neither side lists them by
                // name.
                before = older.measure(older.smaller(there));
                break;
            case ScanTreeEntry::Kind::file: {
                bool found = false;
                for (const ScanTreeEntry& file : older.files(there))
                    if (file.name == entry.name) {
                        before = older.measure(file);
                        found = true;
                    }
                // Not kept there by name: it may be among the smaller files,
                // whose sizes one by one the older tree does not hold.
                if (!found && older.smaller(there).files > 0) return false;
                break;
            }
        }
    }
    *change = difference(before, after);
    return true;
}

int64_t ScanChange::change() const { return difference(before, after); }

// Walks both trees together from a stack of pairs instead of by recursion, so a deep tree does not
// use up the call stack. The two times in the result stay 0 here.
ScanComparison scan_compare(const ScanSizeTree& older, const ScanSizeTree& newer, size_t n, bool dirs) {
    ScanComparison out;
    // A capacity of 0 makes the folder list refuse every offer, so the walk needs no test for
    // dirs.
    TopChanges files(n), folders(dirs ? n : 0);
    std::vector<Pair> stack;
    const bool both = older.folder_count() > 0 && newer.folder_count() > 0;
    // A tree without folders has no root to read, so the result stays empty with both totals 0.
    if (!both) return out;
    out.before = older.measure(older.folder(older.root()));
    out.after = newer.measure(newer.folder(newer.root()));
    // The two roots are paired whatever their own paths are, so a tree scanned at another place
    // can still be compared.
    stack.push_back(Pair{older.root(), newer.root(), newer.path(newer.root())});
    while (!stack.empty()) {
        Pair pair = std::move(stack.back());
        stack.pop_back();
        // A side without the folder counts as 0, so a new folder is offered with its whole size,
        // and one that is gone likewise.
        const uint64_t before = pair.older != kNoFolder ? older.measure(older.folder(pair.older)) : 0;
        const uint64_t after = pair.newer != kNoFolder ? newer.measure(newer.folder(pair.newer)) : 0;
        folders.offer(pair.path, before, after);
        // A name kept on one side only may lie among the other side's
        // smaller files: only where that side has none is it new or gone.
        const bool older_smaller = has_smaller(older, pair.older);
        const bool newer_smaller = has_smaller(newer, pair.newer);
        merge(files_of(older, pair.older), files_of(newer, pair.newer), [&](const Named* a, const Named* b) {
            // Say log is kept only in newer while older has smaller files in this folder: log may
            // be one of them, so it is not reported as new. Its bytes still show in the folder's
            // change and in the total.
            if (!a && older_smaller) return;
            if (!b && newer_smaller) return;
            files.offer(pair.path + "/" + (a ? a->name : b->name), a ? a->measure : 0, b ? b->measure : 0);
        });
        // A folder found on one side only is still walked, with kNoFolder for the other, so each
        // file kept in it is offered as new or gone by itself.
        merge(folders_of(older, pair.older), folders_of(newer, pair.newer), [&](const Named* a, const Named* b) {
            stack.push_back(Pair{a ? a->folder : kNoFolder, b ? b->folder : kNoFolder,
                                 pair.path + "/" + (a ? a->name : b->name)});
        });
    }
    out.files = files.ranked();
    out.folders = folders.ranked();
    return out;
}

std::string compare_text(const ScanComparison& comparison, bool dirs, bool terminal) {
    std::string text;
    for (const ScanChange& c : dirs ? comparison.folders : comparison.files) {
        text += scan_change_text(c.change()) + "  " + human_total(c.before) + " -> " + human_total(c.after) + "  " +
                (terminal ? scan_terminal_text(c.path) : c.path) + "\n";
    }
    // Taken from the two roots and not from the lines above, so it includes changes beyond the n
    // largest and those of smaller files.
    text += "total " + scan_change_text(difference(comparison.before, comparison.after)) + "; " +
            iso_utc(comparison.before_time) + " -> " + iso_utc(comparison.after_time) + "\n";
    return text;
}

std::string compare_json(const ScanComparison& comparison, bool dirs) {
    std::string text = "{\"changes\": [";
    bool first = true;
    for (const ScanChange& c : dirs ? comparison.folders : comparison.files) {
        // The separator goes before each entry, so the last one has no comma after it, which JSON
        // would not allow.
        text += first ? "\n" : ",\n";
        first = false;
        text += "  {\"kind\": \"" + std::string(dirs ? "dir" : "file") + "\", \"change\": " +
                std::to_string(c.change()) + ", \"before\": " + std::to_string(c.before) +
                ", \"after\": " + std::to_string(c.after) + ", \"path\": " + json_quoted(c.path) + "}";
    }
    // first is still true when there were no changes, and the list then closes at once as [].
    text += first ? "],\n" : "\n],\n";
    text += " \"total_change\": " + std::to_string(difference(comparison.before, comparison.after)) +
            ",\n \"total_before\": " + std::to_string(comparison.before) +
            ",\n \"total_after\": " + std::to_string(comparison.after) + ",\n \"before_time\": \"" +
            iso_utc(comparison.before_time) + "\",\n \"after_time\": \"" + iso_utc(comparison.after_time) + "\"}\n";
    return text;
}

std::string compare_csv(const ScanComparison& comparison, bool dirs) {
    std::string text = "kind,change,before,after,path,before_time,after_time\r\n";
    for (const ScanChange& c : dirs ? comparison.folders : comparison.files) {
        // Every row has the header's seven fields: a change leaves the two times empty, hence the
        // two commas after its path.
        text += std::string(dirs ? "dir" : "file") + "," + std::to_string(c.change()) + "," +
                std::to_string(c.before) + "," + std::to_string(c.after) + "," + csv_field(c.path) + ",,\r\n";
    }
    // The total row fills in the times and leaves the path empty instead.
    text += "total," + std::to_string(difference(comparison.before, comparison.after)) + "," +
            std::to_string(comparison.before) + "," + std::to_string(comparison.after) + ",," +
            iso_utc(comparison.before_time) + "," + iso_utc(comparison.after_time) + "\r\n";
    return text;
}

// The tree report (tree_report.h): the entries chosen once for both forms,
// walked with a stack of their own, so a chain of any depth prints.
#include "scan/tree_report.h"

#include "scan/export.h"
#include "scan/size_tree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The entries a folder shows: its n largest, left-out folders passed over.
std::vector<ScanTreeEntry> shown_children(const ScanSizeTree& tree, ScanFolderId id, int n) {
    // Nothing is sorted here: the entries keep the order tree.children gives them, and the cut at
    // n keeps the first ones.
    std::vector<ScanTreeEntry> all = tree.children(id);
    std::vector<ScanTreeEntry> shown;
    for (ScanTreeEntry& e : all) {
        if (static_cast<int>(shown.size()) == n) break;
        // Tested before the push, so a left-out folder takes none of the n places: with n = 2 and
        // children a, b (left out) and c, the result is a and c.
        if (e.kind == ScanTreeEntry::Kind::folder && tree.folder(e.folder).excluded) continue;
        shown.push_back(std::move(e));
    }
    return shown;
}

// One entry of the root, as both forms see it: the root itself as a folder.
ScanTreeEntry root_entry(const ScanSizeTree& tree) {
    const ScanFolder& root = tree.folder(tree.root());
    ScanTreeEntry e;
    e.kind = ScanTreeEntry::Kind::folder;
    e.name = tree.name(tree.root());
    e.folder = tree.root();
    e.size = root.size;
    e.on_disk = root.on_disk;
    e.mtime = root.newest;
    e.files = root.files;
    return e;
}

// Walks the entries to show depth first: visit(entry, level) for each, and
// for a folder within the depth done(entry, level) after its children.
template <typename Visit, typename Done>
void walk_shown(const ScanSizeTree& tree, const TreeReportShape& shape, Visit&& visit, Done&& done) {
    // A folder whose children are being walked; next is the child to resume at once the folders
    // above it on the stack are finished.
    struct Open {
        ScanTreeEntry folder;
        std::vector<ScanTreeEntry> children;
        size_t next;
        int level;
    };
    std::vector<Open> stack;
    ScanTreeEntry root = root_entry(tree);
    visit(root, 0);
    stack.push_back(Open{root, shown_children(tree, tree.root(), shape.n), 0, 0});
    while (!stack.empty()) {
        Open& top = stack.back();
        // done runs before the pop, since the folder it is given lives in the stack.
        if (top.next == top.children.size()) {
            done(top.folder, top.level);
            stack.pop_back();
            continue;
        }
        // The entry is moved out and the level copied because the push_back below may reallocate
        // the stack, and top must not be used after that.
        ScanTreeEntry entry = std::move(top.children[top.next++]);
        const int level = top.level + 1;
        visit(entry, level);
        if (entry.kind == ScanTreeEntry::Kind::folder && level < shape.depth) {
            // Read in a statement of its own: the braces below evaluate from left to right, so the
            // entry would already be moved from there.
            std::vector<ScanTreeEntry> children = shown_children(tree, entry.folder, shape.n);
            stack.push_back(Open{std::move(entry), std::move(children), 0, level});
        } else if (entry.kind == ScanTreeEntry::Kind::folder) {
            // level is at least 1 here, so its negative cannot be mistaken for the level of a
            // folder whose children were walked, which is 0 or more.
            done(entry, -level);  // at the depth: no children shown
        }
    }
}

}  // namespace

std::string tree_bar(double share, bool unicode) {
    // Written as a negation so that a NaN becomes 0 too; converting one to int would be undefined.
    if (!(share > 0)) share = 0;
    if (share > 1) share = 1;
    std::string bar;
    if (!unicode) {
        // Rounds to the nearest cell: 0.33 gives 6.6 + 0.5, so 7 full cells and 13 dots. The
        // clamping above keeps both counts from going negative.
        const int full = static_cast<int>(std::floor(share * kTreeBarCells + 0.5));
        bar.append(static_cast<size_t>(full), '#');
        bar.append(static_cast<size_t>(kTreeBarCells - full), '.');
        return bar;
    }
    // Eighths of a cell: U+2588 FULL BLOCK, U+2589..U+258F the seven parts
    // from seven eighths down to one, U+2591 LIGHT SHADE for the rest.
    const int eighths = static_cast<int>(std::floor(share * kTreeBarCells * 8 + 0.5));
    const int full = eighths / 8, part = eighths % 8;
    for (int i = 0; i < full; ++i) bar += "\xE2\x96\x88";
    int cells = full;
    if (part > 0) {
        bar += "\xE2\x96";
        // The last UTF-8 byte falls as the part grows: 0x8F for one eighth, 0x8B for five, 0x89
        // for seven.
        bar += static_cast<char>(0x88 + (8 - part));
        ++cells;
    }
    for (; cells < kTreeBarCells; ++cells) bar += "\xE2\x96\x91";
    return bar;
}

namespace {

// Collects a report and hands it on in pieces.
struct Pieces {
    const TreeReportSink& write;
    std::string out;
    void flush_if_full() {
        // The limit is 102400 bytes, tested only where a caller asks, so a piece may run over it
        // by what was added since the last test.
        if (out.size() < (size_t{100} << 10)) return;
        write(out);
        out.clear();
    }
    // Hands on the remainder when the report function returns, so neither form needs a last flush
    // of its own.
    ~Pieces() {
        if (!out.empty()) write(out);
    }
};

// The indent of a JSON entry at level.
size_t json_indent(int level) { return 2 * static_cast<size_t>(std::min(level, kTreeJsonIndentLevels)) + 1; }

}  // namespace

std::string tree_text(const ScanResult& result, const TreeReportShape& shape, bool unicode, bool terminal) {
    std::string whole;
    tree_text(result, shape, unicode, terminal, [&](const std::string& piece) { whole += piece; });
    return whole;
}

std::string tree_json(const ScanResult& result, const TreeReportShape& shape) {
    std::string whole;
    tree_json(result, shape, [&](const std::string& piece) { whole += piece; });
    return whole;
}

void tree_text(const ScanResult& result, const TreeReportShape& shape, bool unicode, bool terminal,
               const TreeReportSink& write) {
    // Returns before Pieces exists, so the sink is not called at all without a tree.
    if (!result.tree) return;
    Pieces pieces{write, std::string()};
    std::string& out = pieces.out;
    const ScanSizeTree& tree = *result.tree;
    const uint64_t whole = tree.measure(tree.folder(tree.root()));
    walk_shown(
        tree, shape,
        [&](const ScanTreeEntry& e, int level) {
            const uint64_t measure = tree.measure(e);
            // A root that measures 0 would divide by zero; its entries show 0.0% instead.
            const double share = whole > 0 ? static_cast<double>(measure) / static_cast<double>(whole) : 0.0;
            char head[64];
            std::snprintf(head, sizeof head, "%-10s %5.1f%% ", human_total(measure).c_str(), share * 100.0);
            out += head;
            out += tree_bar(share, unicode);
            out += ' ';
            out.append(2 * static_cast<size_t>(level), ' ');
            out += terminal ? scan_terminal_text(e.name) : e.name;
            // A root whose name already ends in a separator, such as "/", gets no second one.
            if (e.kind == ScanTreeEntry::Kind::folder && !(level == 0 && !e.name.empty() && scan_tree_separator(e.name.back())))
                out += '/';
            out += '\n';
            // Called after the line break, so a piece of text always ends with a whole line.
            pieces.flush_if_full();
        },
        [](const ScanTreeEntry&, int) {});
}

void tree_json(const ScanResult& result, const TreeReportShape& shape, const TreeReportSink& write) {
    if (!result.tree) return;
    const ScanSizeTree& tree = *result.tree;
    Pieces pieces{write, std::string()};
    std::string& out = pieces.out;
    out = "{\"dir\": " + json_quoted(result.dir) + ", \"n\": " + std::to_string(shape.n) +
                      ", \"depth\": " + std::to_string(shape.depth) + ", \"on_disk\": " +
                      (result.on_disk ? "true" : "false") + ",\n \"tree\": ";
    // Each entry opens its object; a folder within the depth leaves it open
    // for its children, which follow at a deeper indent.
    std::vector<bool> first_child(1, true);
    walk_shown(
        tree, shape,
        [&](const ScanTreeEntry& e, int level) {
            if (level > 0) {
                // first_child[level] is true until the array open at that level has an entry;
                // later entries put the comma before themselves, so none trails the last.
                out += first_child[static_cast<size_t>(level)] ? "\n" : ",\n";
                first_child[static_cast<size_t>(level)] = false;
                out.append(json_indent(level), ' ');
            }
            pieces.flush_if_full();
            const char* kind = e.kind == ScanTreeEntry::Kind::folder ? "folder"
                               : e.kind == ScanTreeEntry::Kind::file ? "file"
                                                                     : "smaller";
            out += "{\"kind\": \"" + std::string(kind) + "\", \"name\": " + json_quoted(e.name) +
                   ", \"size\": " + std::to_string(e.size) + ", \"on_disk\": " + std::to_string(e.on_disk);
            if (e.kind != ScanTreeEntry::Kind::file) out += ", \"files\": " + std::to_string(e.files);
            // A folder or "smaller" entry without files has no newest time to give, so the key is
            // left out.
            if (e.kind == ScanTreeEntry::Kind::file || e.files > 0)
                out += std::string(e.kind == ScanTreeEntry::Kind::file ? ", \"mtime\": " : ", \"newest\": ") +
                       json_quoted(iso_utc(e.mtime));
            if (e.link) out += ", \"link\": true";
            if (e.kind == ScanTreeEntry::Kind::folder) {
                const ScanFolder& f = tree.folder(e.folder);
                out += ", \"unreadable\": " + std::to_string(f.unreadable);
                if (f.read_error) out += ", \"read_error\": true";
                // Must stay the same test as in walk_shown: an object left open here is closed
                // only by the done call that follows its children.
                if (level < shape.depth) {
                    out += ", \"children\": [";
                    if (first_child.size() <= static_cast<size_t>(level) + 1) first_child.resize(level + 2);
                    // Set anew for each folder, since an earlier one at this level may have left
                    // it false.
                    first_child[static_cast<size_t>(level) + 1] = true;
                    return;
                }
            }
            out += "}";
        },
        [&](const ScanTreeEntry&, int level) {
            if (level < 0) return;  // closed where it was opened
            // Still true when no child was written; the array then closes on the same line as
            // "[]".
            if (!first_child[static_cast<size_t>(level) + 1]) {
                out += "\n";
                out.append(json_indent(level), ' ');
            }
            out += "]}";
        });
    // The totals come from the result, not from the entries shown, so the cuts by n and depth do
    // not change them.
    out += ",\n \"total_files\": " + std::to_string(result.total_files) +
           ", \"total_bytes\": " + std::to_string(result.total_bytes) +
           ", \"total_on_disk\": " + std::to_string(result.total_on_disk) +
           ", \"unreadable\": " + std::to_string(result.unreadable) + "}\n";
}

// Space by type (type_totals.h).
#include "scan/type_totals.h"

#include <algorithm>

#include "scan/ranking.h"

namespace {

// ext_of keeps at most this many bytes of a type.
const size_t kTypeLength = 31;

void type_into(const char* name, size_t length, std::string* type) {
    // Stops just past the last dot, or at 0 without one: "a.tar.gz" stops at 6 and gives "gz".
    size_t dot = length;
    while (dot > 0 && name[dot - 1] != '.') --dot;
    type->clear();
    // Only a name without a dot is "(none)"; one that ends in its dot, such as "notes.", has an
    // empty type.
    if (dot == 0) {
        type->assign("(none)");
        return;
    }
    const size_t end = std::min(length, dot + kTypeLength);
    for (size_t i = dot; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // Only ASCII capitals are lowered, whatever the locale; other bytes pass unchanged.
        type->push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
    }
}

}  // namespace

std::string scan_type_of_name(const char* name, size_t length) {
    std::string type;
    type_into(name, length, &type);
    return type;
}

void ScanTypeCounter::add(const char* name, size_t length, int64_t size, int64_t on_disk) {
    type_into(name, length, &key_);
    // Looked up before inserting, so the key is copied only for a type not met before.
    auto found = totals_.find(key_);
    if (found == totals_.end()) found = totals_.emplace(key_, ScanTypeTotal{key_, 0, 0, 0}).first;
    ScanTypeTotal& total = found->second;
    total.size = scan_add_bytes(total.size, size);
    total.on_disk = scan_add_bytes(total.on_disk, on_disk);
    ++total.files;
}

std::vector<ScanTypeTotal> ScanTypeCounter::ranked(bool on_disk) const {
    std::vector<ScanTypeTotal> list;
    list.reserve(totals_.size());
    for (const auto& entry : totals_) list.push_back(entry.second);
    std::sort(list.begin(), list.end(), [on_disk](const ScanTypeTotal& a, const ScanTypeTotal& b) {
        const uint64_t x = on_disk ? a.on_disk : a.size, y = on_disk ? b.on_disk : b.size;
        // The types are distinct, so the tie-break makes the order complete and independent of the
        // map's own order.
        if (x != y) return x > y;
        return a.type < b.type;
    });
    return list;
}

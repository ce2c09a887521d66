// Fuzzes the reader of saved scans with any bytes, fed in blocks of a size
// the input chooses. Besides crashes, hangs and leaks, which the sanitizers
// and libFuzzer catch, it checks what every read must promise: the steps
// form a well-nested tree, an error names a line and a column, and after the
// end or an error nothing more is handed out.
//
// Input layout: one byte that sets the block size, then the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scan/ncdu_reader.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "ncdu_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t block = 1 + data[0] % 64;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t position = 0;
    NcduReader reader([&](char* buffer, size_t room) -> long {
        size_t n = text.size() - position;
        if (n > block) n = block;
        if (n > room) n = room;
        std::memcpy(buffer, text.data() + position, n);
        position += n;
        return static_cast<long>(n);
    });
    NcduHeader header;
    std::string error;
    auto check_error = [&] {
        if (error.rfind("line ", 0) != 0 || error.find(", column ") == std::string::npos) fail("an error without its place");
    };
    if (!reader.read_header(&header, &error)) {
        check_error();
        return 0;
    }
    if (header.major != 1) fail("another major version read");
    NcduEntry entry;
    size_t open = 0;
    for (;;) {
        error.clear();
        const NcduReader::Step step = reader.next(&entry, &error);
        if (step == NcduReader::Step::error) {
            check_error();
            break;
        }
        if (step == NcduReader::Step::end) {
            if (open != 0) fail("the end with folders still open");
            break;
        }
        if (step == NcduReader::Step::leave) {
            if (open == 0) fail("a folder left that was never entered");
            --open;
        } else {
            if (entry.name.empty() || entry.name.find('\0') != std::string::npos) fail("a name that is not one");
            if (open > 0 && entry.name.find('/') != std::string::npos) fail("a name holding /");
            if (open == 0 && !entry.folder) fail("a root that is not a folder");
            if (entry.folder) ++open;
        }
        if (reader.depth() != open) fail("depth() disagrees with the steps");
    }
    if (reader.next(&entry, &error) == NcduReader::Step::entry) fail("an entry after the end");
    return 0;
}

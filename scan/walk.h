// Inside the engine: the two walks, which fill a ScanTally with the same
// ranking for the same tree. walk reads ahead with several threads and
// applies the ranking in the exact depth-first order of a plain walk that
// takes one directory at a time; walk_sequential is that plain walk, kept as the reference the
// parallel one is checked against. Both return false when the progress
// hook stopped them.
#pragma once

#include "scan/ranking.h"
#include "scan/scan.h"

#include <cstddef>
#include <string>

// The walk of options.threads threads (0: one per core, at most 16, and up
// to 64 once its readers wait on the disk).
bool walk(const std::string& dir, const ScanOptions& options, ScanTally& tally);

// Whether that walk starts more readers once they wait on the disk: with the
// threads left to it, where the system's clocks tell such a wait.
bool walk_adapts(const ScanOptions& options);

// One directory at a time, one status query per entry, on the calling thread.
bool walk_sequential(const std::string& dir, const ScanOptions& options, ScanTally& tally);

// Appends to key the code of a subdirectory's position among its siblings;
// the walk orders the directories it reads ahead by these keys. The codes of
// two positions compare as bytes the way the numbers do, and no code is the
// start of another, so whole keys compare in depth-first order.
void scan_append_order_key(std::string* key, size_t position);

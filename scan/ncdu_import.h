// A saved scan loaded in place of a walk: an export in ncdu's JSON format
// (ncdu's own, or heapscout-report --export's) ranked and counted as a scan
// of the tree it describes would be.
#pragma once

#include <string>

#include "scan/ncdu_reader.h"
#include "scan/scan.h"

// Reads the export that source gives, for what options ask (n, dir_n,
// on_disk: the space on disk is the export's dsize; keep_tree and
// count_types: the tree of sizes and the types, built from the entries as a
// walk builds them) and fills *result as
// scan_directory would, with the export's root as its directory. Entries
// counted the way the walk counts them: regular files alone, each hard link
// (hlnkc) once by its device and inode, nothing of what is excluded, and a
// folder marked read_error as one entry that could not be read. False, with
// "line L, column C: REASON" in *error and *result left as it was, when the
// export is broken anywhere: nothing is ranked from half a file.
bool scan_import(const ScanOptions& options, const NcduReader::Source& source, ScanResult* result,
                 NcduHeader* header, std::string* error);

// scan_import of the file at path (UTF-8). False with "cannot read PATH:
// REASON" or "PATH: line L, column C: REASON" (or "PATH: out of memory") in
// *error.
bool scan_import_file(const ScanOptions& options, const std::string& path, ScanResult* result, NcduHeader* header,
                      std::string* error);

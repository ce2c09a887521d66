// The rankings of a result told again from its tree after a refresh, so
// that the files and folders lists show what a new scan of the whole tree
// would: a file the refresh found may enter the files ranking, and a folder
// whose total changed may enter or leave the folders ranking.
#pragma once

#include "scan/scan.h"
#include "scan/size_tree.h"

#include <string>

// scan_refresh_folder with the rankings following: the files ranking is
// the files kept outside the folder merged with the files the tree keeps
// at or below it, which costs that folder's part of the tree; only when
// what the folder held ranked and now ranks lower, so that a file outside
// the old ranking may take its place, is every folder's kept files read.
// The folders ranking is taken again from every folder's totals, as cheap
// as a look at each. options gives the caps (n, dir_n) besides what
// scan_refresh_folder takes. Of equal sizes, the entries ranked before the
// refresh keep their places ahead of new ones.
bool scan_refresh_ranked(ScanResult& result, ScanFolderId id, const ScanOptions& options, std::string* error);

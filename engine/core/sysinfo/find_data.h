// One entry of the log-directory browser and the order of its listing.
//
// The order follows the page's sort letters (the first four of its "sort"
// input): 'n' name, 's' size, 'm' modification time; a lower-case letter
// lists names ascending, the largest and the newest first, an upper-case
// letter the other way round. The first letter that finds a difference
// decides; other letters are skipped.
#pragma once

#include <cstdint>
#include <vector>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"

struct FindData : public RefBase_TS {
  GStr name;               // engine text
  bool directory = false;  // else a file (or anything else but a directory)
  uint64_t size = 0;       // bytes; 64 bits, so logs past 4 GB list right
  int64_t write_time = 0;  // seconds since 1970
};

// Whether `p` sorts after `q` in the sense of a heap whose top comes first:
// listings take entries from the top, so FindDataLess(p, q) means q is listed
// before p.
bool FindDataLess(const FindData& p, const FindData& q, const char* sort_letters);

// The entries of `directory` (engine text) whose names do not begin with '.',
// in listing order; false when the directory cannot be read (errno set).
bool ListDirectory(const GStr& directory, const char* sort_letters, std::vector<refptr<FindData>>& entries);

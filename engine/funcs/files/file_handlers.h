// The handlers of the store and temporary-file functions (the table is
// file_functions.cpp) and what they share.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/funcs/files/tree_path.h"
#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace files {

// store_writes.cpp
bool RfsWrite(ZenItem& result, const PositionalArguments& arguments);
bool RfsAppend(ZenItem& result, const PositionalArguments& arguments);
bool RfsTouch(ZenItem& result, const PositionalArguments& arguments);
bool RfsDelete(ZenItem& result, const PositionalArguments& arguments);
bool RfsMkdir(ZenItem& result, const PositionalArguments& arguments);
bool RfsRmdir(ZenItem& result, const PositionalArguments& arguments);
// Writes all of `data`; false with errno set (ENOSPC for a write of nothing).
bool WriteAll(int fd, std::string_view data);
// Creates the file when missing and sets its modification time from the
// datetime argument at index 1, or now; R007 naming the full path.
bool TouchIn(const TreePath& path, const PositionalArguments& arguments);
// Deletes a file (not a directory); its size, or -1 when it was not deleted.
int64_t DeleteIn(const TreePath& path);

// file_reads.cpp: the range of arguments 1 (offset) and 2 (length).
bool RfsRead(ZenItem& result, const PositionalArguments& arguments);
bool RfsMd5Hash(ZenItem& result, const PositionalArguments& arguments);
bool RfsSha256Hash(ZenItem& result, const PositionalArguments& arguments);
bool ReadInto(ZenItem& result, const TreePath& path, const PositionalArguments& arguments);
bool Md5Into(ZenItem& result, const TreePath& path, const PositionalArguments& arguments);
bool Sha256Into(ZenItem& result, const TreePath& path, const PositionalArguments& arguments);

// file_listing.cpp
bool RfsReaddir(ZenItem& result, const PositionalArguments& arguments);
bool RfsStat(ZenItem& result, const PositionalArguments& arguments);
// The status list of the file, undef (left as it is) when it cannot be read.
void FillFileInfo(ZenItem& result, const TreePath& path, bool utc);

// file_archives.cpp
bool RfsZip(ZenItem& result, const PositionalArguments& arguments);
bool RfsUnzip(ZenItem& result, const PositionalArguments& arguments);
bool TmpfileZip(ZenItem& result, const PositionalArguments& arguments);
bool TmpfileUnzip(ZenItem& result, const PositionalArguments& arguments);

// tmpfile_functions.cpp
bool TmpfileCreate(ZenItem& result, const PositionalArguments& arguments);
bool TmpfileAppend(ZenItem& result, const PositionalArguments& arguments);
bool TmpfileTouch(ZenItem& result, const PositionalArguments& arguments);
bool TmpfileRead(ZenItem& result, const PositionalArguments& arguments);
bool TmpfileDelete(ZenItem& result, const PositionalArguments& arguments);
bool TmpfileStat(ZenItem& result, const PositionalArguments& arguments);
bool TmpfileCleanup(ZenItem& result, const PositionalArguments& arguments);
bool TmpfileSha256Hash(ZenItem& result, const PositionalArguments& arguments);

}  // namespace files

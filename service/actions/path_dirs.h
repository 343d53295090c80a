// Creation of the directories of a destination path (card files, received UDP
// data, moved files).
#pragma once

#include "engine/foundation/text/gstr.h"
#include "platform/file_system.h"

// Expands `path` as a strftime pattern of the local time and stores the result
// back as a Linux path ("\" turned into "/", a drive or share mapped through
// PathMap); then creates, from left to right, every directory of the path's
// directory part (everything before the last "/") that does not exist. True
// when all of them exist afterwards. A directory that cannot be created
// ("Cannot create directory %s: %s"), a drive or share without a mapping (the
// same message, naming the path's directory) or a component that is not a
// directory ("Destination directory %s is not a directory!") is logged at
// level 0 and gives false.
bool create_path_dirs(GStr& path, platform::FileSystem& files = platform::RealFileSystem());

// The same creation for a path taken as it stands: no date expansion, no "\"
// turned into "/" (a path that ends in a name from the file system, whose
// bytes are all its own).
bool create_dirs_of(const GStr& path, platform::FileSystem& files = platform::RealFileSystem());

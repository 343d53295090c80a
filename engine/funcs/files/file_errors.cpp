/*
 * Turns a file name and an errno value into the coded open error.
 */
#include "engine/funcs/files/file_errors.h"

#include "engine/funcs/files/tree_path.h"
#include "engine/funcs/registry/coded_errors.h"

namespace files {

void RaiseOpenFailure(const GStr& file, int error) {
  RaiseCoded('R', 7, {{"file", file}, {"description", ErrnoText(error)}});
}

}  // namespace files

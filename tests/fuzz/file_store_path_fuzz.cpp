// The file store's path check: a path it accepts stays below the store's
// root: its full path is the root and the path's own components (no "..",
// no empty one), the directory that holds its last component was opened
// beneath the root, and that last component is one name. What it refuses,
// it refuses with R001 (empty), R003 (a doubled separator or ":"), R004
// (".."), R005 (a directory that is missing or a link) or S034 (a control
// character).
//
// The store holds directories, a file, a link out of the store and a link
// to the directory above: neither link may be followed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "engine/foundation/files/rfs_store.h"
#include "engine/funcs/files/tree_path.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/quiet_error_log.h"

namespace {

namespace fs = std::filesystem;

class Store {
 public:
  Store() {
    char made[] = "/tmp/kestro-fuzz-rfs-XXXXXX";
    FuzzExpect(mkdtemp(made) != nullptr, "no directory for the store");
    top_ = fs::canonical(made);
    root_ = top_ / "root";
    fs::create_directories(root_ / "a" / "b");
    fs::create_directories(root_ / "c d");
    fs::create_directories(top_ / "outside");
    std::FILE* file = std::fopen((root_ / "f").c_str(), "w");
    if (file != nullptr) std::fclose(file);
    fs::create_directory_symlink(top_ / "outside", root_ / "out");
    fs::create_directory_symlink("..", root_ / "a" / "up");
    store_ = std::make_unique<RfsStore>(GStr(root_.c_str()), RfsStore::kNoLimit);
  }
  ~Store() {
    store_.reset();
    std::error_code ignored;
    fs::remove_all(top_, ignored);
  }

  RfsStore* store() { return store_.get(); }
  const fs::path& root() const { return root_; }

 private:
  fs::path top_, root_;
  std::unique_ptr<RfsStore> store_;
};

Store& TheStore() {
  static Store store;
  return store;
}

// Where the descriptor `fd` leads.
std::string PathOf(int fd) {
  std::error_code error;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

void CheckAccepted(const std::string& root, const files::TreePath& path) {
  const std::string full = path.full.str();
  FuzzExpect(full.compare(0, root.size() + 1, root + "/") == 0, "an accepted path outside the root");
  for (size_t start = root.size() + 1; start < full.size();) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    const std::string component = full.substr(start, end - start);
    FuzzExpect(component != ".." && (!component.empty() || end == full.size()),
               "an accepted path with a \"..\" or an empty component");
    start = end + 1;
  }
  FuzzExpect(path.leaf.find('/') == std::string::npos, "a last component with a separator");
  FuzzExpect(bool(path.parent), "an accepted path without its directory");
  const std::string directory = PathOf(path.parent.get());
  FuzzExpect(directory == root || directory.compare(0, root.size() + 1, root + "/") == 0,
             ("the directory opened is outside the root: " + directory).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Store& store = TheStore();
  // The functions take texts: the path ends at a NUL.
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  files::TreePath path;
  const refptr<GErrMsg> error = files::CheckPath(store.store(), text.c_str(), path);
  if (error) {
    static const std::set<std::string> kRefusals = {"R001", "R003", "R004", "R005", "S034"};
    FuzzExpect(kRefusals.count(error->GetCode().str()) == 1, ("refused with " + error->GetCode().str()).c_str());
    return 0;
  }
  CheckAccepted(store.root().string(), path);
  return 0;
}

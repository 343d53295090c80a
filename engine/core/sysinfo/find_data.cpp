/*
 * Reads a directory into FindData entries and sorts them for listing. ListDirectory collects the
 * entries and sorts them with FindDataLess, passing the arguments swapped because that function
 * tells which entry comes later. Names pass from engine text to UTF-8 for the file system and back
 * again for the entries.
 */
#include "engine/core/sysinfo/find_data.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/text/codepage.h"

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

bool FindDataLess(const FindData& p, const FindData& q, const char* sort_letters) {
  for (const char* letter = sort_letters; *letter != '\0'; ++letter) {
    const bool reversed = isupper(static_cast<unsigned char>(*letter)) != 0;
    int64_t d = 0;
    switch (tolower(static_cast<unsigned char>(*letter))) {
      case 'm':
        d = p.write_time - q.write_time;
        break;
      case 's':
        // Compared rather than subtracted, because a difference of unsigned 64-bit sizes need not
        // fit int64_t.
        d = p.size < q.size ? -1 : (p.size > q.size ? 1 : 0);
        break;
      case 'n':
        // The operands are swapped against the other two columns, so that a lower-case letter
        // lists names ascending but sizes and times descending.
        d = strcmp(q.name.c_str(), p.name.c_str());
        break;
      default:
        continue;
    }
    // With "s", a p of 10 bytes and a q of 20 give d = -1 and true: q is listed first.
    if (d != 0) return reversed ? d > 0 : d < 0;
  }
  return false;
}

bool ListDirectory(const GStr& directory, const char* sort_letters, std::vector<refptr<FindData>>& entries) {
  const std::string path = platform::Cp1252ToUtf8(directory.view());
  std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
  if (!dir) return false;
  while (const dirent* entry = readdir(dir.get())) {
    if (entry->d_name[0] == '.') continue;
    struct stat info {};
    if (fstatat(dirfd(dir.get()), entry->d_name, &info, 0) != 0) continue;  // gone meanwhile, or a broken link
    refptr<FindData> data = new FindData();
    data->name = GStr(platform::Utf8ToCp1252(entry->d_name).c_str());
    data->directory = S_ISDIR(info.st_mode);
    data->size = static_cast<uint64_t>(info.st_size);
    data->write_time = info.st_mtim.tv_sec;
    entries.push_back(data);
  }
  std::sort(entries.begin(), entries.end(), [sort_letters](const refptr<FindData>& a, const refptr<FindData>& b) {
    return FindDataLess(*b, *a, sort_letters);
  });
  return true;
}

// The packaged application data file: its digest is checked, then the object
// cache reads it, and what it tells about itself is kept for the
// system-information page and the "wadinfo" variable.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "engine/core/global/data_file_digest.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/trace/gtrace_module.h"
#include "engine/core/trace/thread_tracer_hooks.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/text/codepage.h"
#include "platform/base/last_error.h"
#include "platform/registry/path_map.h"
#include "platform/base/unique_fd.h"

namespace {

// The data file opened for reading; -1 with errno set when it does not open.
int OpenDataFile(const GStr& path) {
  std::string mapped;  // drive letters and shares through the path map
  if (!platform::MapWindowsPath(path.view(), mapped)) {
    errno = ENOENT;
    return -1;
  }
  return open(platform::Cp1252ToUtf8(mapped).c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace

void GGlobal::LoadAppData() {
  const AppSettings settings = GetSettings();
  if (!hosted_ || settings.data_file.IsEmpty()) return;
  GTraceModule trace(ThreadTracer(), "GGlobal::LoadAppData");
  platform::UniqueFd file(OpenDataFile(settings.data_file));
  if (!file) {
    const int open_error = errno;
    refptr<GErrMsg> error = new GErrMsg('C', 6);
    error->SetAttr("file", settings.data_file);
    error->SetAttr("description", GetErrorText(platform::Win32ErrorFromErrno(open_error)));
    throw new GFatalExc(error);
  }

  trace.Printf("Checking MD5 hash of file %s", settings.data_file.c_str());
  GStr digest;
  if (!CheckDataFileDigest(&digest)) {
    file.reset();
    ThrowInvalidDataFile("MD5 checksum failed!");
  }
  AppDataContents contents = GetCache()->Read(file.get(), settings.data_file_key);
  file.reset();

  if (contents.info && contents.info->GetListCount() >= 0) {
    const ZenItem hash(digest.c_str());
    contents.info->AddToList(&hash, "hash", false);
  }
  std::lock_guard<GCriticalSection> guard(members_lock_);
  data_file_version_ = contents.version;
  app_data_text_ = contents.text + "Checksum: " + digest;
  app_data_info_ = contents.info;
  // The file's catalogues are the application's from now on, their texts
  // in use even where the database has no tables for them.
  error_texts_ = contents.errors;
  translation_ = contents.translations;
  components_ = contents.components;
  table_flags_.error_texts = contents.errors != nullptr;
  table_flags_.translation = contents.translations != nullptr;
}

// A file of no more than the digest's length holds nothing to check (and
// nothing to read): it never matches.
bool GGlobal::CheckDataFileDigest(GStr* digest) {
  if (digest) digest->Empty();
  const AppSettings settings = GetSettings();
  platform::UniqueFd file(OpenDataFile(settings.data_file));
  struct stat info = {};
  if (!file || fstat(file.get(), &info) != 0 || info.st_size <= kDataFileDigestLength) return false;
  const int64_t body_length = info.st_size - kDataFileDigestLength;

  const GStr computed = DataFileDigest(file.get(), body_length, settings.data_file_signature);
  char stored[kDataFileDigestLength];
  const ssize_t got = pread(file.get(), stored, sizeof stored, body_length);
  if (got != kDataFileDigestLength || computed != GStr(stored, kDataFileDigestLength)) return false;
  if (digest) *digest = computed;
  return true;
}

GStr GGlobal::GetAppDataText() { return ReadMember(app_data_text_); }

refptr<ZenItem> GGlobal::GetAppDataInfo() { return ReadMember(app_data_info_); }

int32_t GGlobal::GetDataFileVersion() { return ReadMember(data_file_version_); }

// The log browser: "/log" and "/log/" list the log directory, a directory
// named without its trailing '/' is redirected to it, "request.log" and
// "error.log" name the current request and error logs, and any other file
// shows its window (log_window.h). Nothing outside the log directory is
// reachable: a ".." segment, or a path that resolves (through links)
// outside it, is not found.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "engine/core/global/gglobal.h"
#include "engine/core/sysinfo/log_listing.h"
#include "engine/core/sysinfo/log_window.h"
#include "engine/core/sysinfo/sysinfo_input.h"
#include "engine/core/sysinfo/sysinfo_pages.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/system/open_shared_file.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/text/codepage.h"
#include "platform/base/last_error.h"

namespace {

// Lets a unique_ptr close the file on every way out, also when writing the answer throws.
struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};

// Does not return, so the callers' code after it can rely on the check that led here. The
// exception is thrown as a pointer.
[[noreturn]] void RaiseNotFound(const GStr& file_part, const GStr& description) {
  refptr<GErrMsg> error = new GErrMsg('H', 15);
  error->SetAttr("url", file_part.c_str());
  error->SetAttr("description", description.c_str());
  throw new GHttpExc(error.get());
}

// Compares whole segments between slashes: "a/../b" has a parent segment, while "..log" and "a..b"
// have none. The last segment has no slash after it and is compared up to the end of the text.
bool HasParentSegment(const GStr& file_part) {
  int start = 0;
  const std::string text = file_part.str();
  for (;;) {
    const size_t end = text.find('/', start);
    if (text.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return true;
    if (end == std::string::npos) return false;
    start = static_cast<int>(end) + 1;
  }
}

// The absolute path with all links followed, or an empty string when it cannot be resolved. The
// path is converted to UTF-8 for the system call, and realpath allocates its result with malloc,
// hence `free`.
std::string Resolved(const GStr& path) {
  std::unique_ptr<char, decltype(&free)> real(realpath(platform::Cp1252ToUtf8(path.view()).c_str(), nullptr), &free);
  return real ? std::string(real.get()) : std::string();
}

// Whether `path` (which exists) lies in `directory` once links are followed.
bool InsideDirectory(const GStr& path, const GStr& directory) {
  const std::string root = Resolved(directory);
  const std::string real = Resolved(path);
  // An empty root would be a prefix of every path, so a failed resolution must be refused first.
  if (root.empty() || real.empty()) return false;
  // The prefix alone is not enough: with the root "/srv/log", the path "/srv/log2/a" begins with
  // it too, but has '2' instead of '/' at index 8 and is refused.
  return real == root || (real.compare(0, root.size(), root) == 0 && real[root.size()] == '/');
}

// A file name fit for a quoted header parameter.
GStr HeaderFileName(const GStr& file_part) {
  GStr name = file_part.Mid(file_part.ReverseFind('/') + 1);
  for (int i = 0; i < name.GetLength(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(name[i]);
    // A line break would end the header line and a quote the parameter, so these bytes become '_'.
    // Bytes from 0x80 up stay as they are.
    if (ch < 0x20 || ch == '"' || ch == '\\' || ch == 0x7F) name.SetAt(i, '_');
  }
  return name;
}

// When both spellings are given, `name` wins.
GStr FirstGiven(GHttpRequest& request, const char* name, const char* other) {
  return HasInputOption(request, name) ? InputOption(request, name) : InputOption(request, other);
}

// Expects a path that ViewLogFile has already checked; it makes no test of its own.
void ShowLogFile(GHttpRequest& request, const GStr& path, const GStr& file_part) {
  std::unique_ptr<FILE, FileCloser> file(OpenSharedFile(path, "rb"));
  if (!file) {
    request.HttpOK("200 OK", "Content-Type: text/plain");
    request.WriteString(GStr::Format("Could not open '%s'\n", path.c_str()));
    return;
  }
  // "nosniff" keeps a browser from taking markup in the log for HTML; "inline" shows the text
  // rather than saving it.
  request.HttpOK("200 OK", GStr::Format("Content-Type: text/plain\nX-Content-Type-Options: nosniff\n"
                                        "Content-Disposition: inline; filename=\"%s\"",
                                        HeaderFileName(file_part).c_str())
                               .c_str());
  LogWindowOptions options;
  // The default of 1024 is one megabyte. A text that is no number reads as 0, and WriteLogWindow
  // raises a negative width to 0.
  options.kbytes = HasInputOption(request, "kbytes") ? atoi(InputOption(request, "kbytes").c_str()) : 1024;
  options.from = FirstGiven(request, "date_from", "from_date");
  options.to = FirstGiven(request, "date_to", "to_date");
  options.match = InputOption(request, "match");
  // Each piece goes to the request as it is read, so the window is never held in memory as a
  // whole. The file stays owned here.
  WriteLogWindow(file.get(), options, [&request](std::string_view text) {
    request.Write(text.data(), static_cast<int>(text.size()), false, false, true);
  });
}

}  // namespace

void ViewLogFile(GHttpRequest& request, std::string_view rest) {
  TraceScope trace("GAction::ViewLogFile");
  GGlobal& global = *GGlobal::Current();
  // The search skips the first character, the slash before "log". "/log/2026/" gives the sub path
  // "/2026/" and the file part "2026/"; "/log" leaves both empty.
  const size_t slash = rest.find('/', 1);
  const GStr sub_path = slash == std::string_view::npos ? GStr() : GStr(rest.substr(slash));
  const GStr file_part = sub_path.IsEmpty() ? GStr() : sub_path.Mid(1);
  const GStr directory = global.GetLogDirectory();

  GStr path = directory;
  if (!file_part.IsEmpty()) path += "/" + file_part;
  // The final slash is dropped for the file system calls, but not from a root directory "/".
  // `sub_path` keeps it for the choice between listing and redirect below.
  if (path.GetLength() > 1 && path[path.GetLength() - 1] == '/') path = path.Left(path.GetLength() - 1);
  // These two names stand for the files GLog is writing to. That path comes from GLog and not from
  // the request, so it is exempt from the InsideDirectory check.
  const bool current_log = file_part.CompareNoCase("request.log") == 0 || file_part.CompareNoCase("error.log") == 0;
  if (file_part.CompareNoCase("request.log") == 0) path = GLog::RequestLogFileName();
  if (file_part.CompareNoCase("error.log") == 0) path = GLog::ErrorLogFileName();
  // Judged on the text of the request alone, before the file system is asked anything.
  if (HasParentSegment(file_part)) RaiseNotFound(file_part, "Path outside the log directory");

  struct stat info {};
  // Must come before InsideDirectory, because only an existing path can be resolved; a missing one
  // is reported here with the system's own error text.
  if (stat(platform::Cp1252ToUtf8(path.view()).c_str(), &info) != 0) {
    // Hands errno on at once, before another call can change it.
    platform::SetLastErrorFromErrno(errno);
    RaiseNotFound(file_part, GetLastErrorText());
  }
  if (!current_log && !InsideDirectory(path, directory)) RaiseNotFound(file_part, "Path outside the log directory");

  if (S_ISDIR(info.st_mode)) {
    // The listing's links are relative: under "/log/2026" a browser would look for "a.log" in
    // "/log/". So an address without the final slash, "/log" included, is redirected to the one
    // with it.
    if (!sub_path.IsEmpty() && sub_path[sub_path.GetLength() - 1] == '/') {
      WriteLogListing(request, path, sub_path);
    } else {
      request.Redirect(request.GetScriptName() + "/sysinfo/log/" + (file_part.IsEmpty() ? GStr() : file_part + "/"));
    }
    return;
  }
  ShowLogFile(request, path, file_part);
}

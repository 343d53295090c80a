// The overview "System Information": the engine's version, its settings,
// counters and load, notes of changed settings or data file, the locale,
// the data file's description and the links to the other pages.
#include <unistd.h>

#include "engine/foundation/system/engine_version.h"
#include "engine/core/comlayer/com_cache_layer.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/request/unhealthy_page.h"
#include "engine/core/sysinfo/last_occurrence.h"
#include "engine/core/sysinfo/sysinfo_input.h"
#include "engine/core/sysinfo/sysinfo_pages.h"
#include "engine/foundation/display/display_formats.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/network/host_acl.h"
#include "engine/foundation/registry/host_identity.h"
#include "engine/foundation/system/heap_usage.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/foundation/time/gtime.h"
#include "platform/text/process_locale.h"

namespace {

// A quota with all 32 bits set (4294967295) stands for no limit. QuotaText has to test for it
// before it formats, or the page would show it as a size near 4 GB.
constexpr uint32_t kNoQuota = 0xFFFFFFFFu;
// Indexed in step with the three load figures in CounterLines, so a period added or removed here
// means changing that array, its loop and its format string too.
constexpr int kLoadPeriods[] = {60, 300, 1800};

// Pads the label to 20 characters and adds a space, so "Regkey:" is followed by 14 blanks and its
// value starts in column 22. The value is escaped here and must be passed in raw; the label is not
// escaped, so it has to be a literal without markup.
GStr Line(const char* label, const GStr& value) { return GStr::Format("%-20s %s\n", label, EscapedHtml(value).c_str()); }

GStr DateOf(int64_t time) {
  GDateTime date;
  date.SetTime(time);
  return date.Format();
}

GStr QuotaText(uint32_t quota) {
  // Zero and the no-limit mark are settled first, since neither is to be shown as a size.
  if (quota == 0) return "0 (read-only)";
  if (quota == kNoQuota) return "no limit";
  return FormatSize(quota);
}

GStr SettingsLines(GGlobal& global) {
  // Copied once, so that the lines below describe a single reading of the settings even if they
  // are replaced while the text is built.
  const AppSettings settings = global.GetSettings();
  GStr text = Line("Operating system:", global.GetProductName());
  text.AppendFormat("%-20s %d\n", "Process ID:", static_cast<int>(getpid()));
  // The cast comes first so that the product is worked out in floating point: 5000000 times 1024
  // is 5120000000, which a 32-bit integer could not hold.
  text += Line("Process heap:", FormatSize(static_cast<double>(GetHeapUsage()) * 1024));
  text += Line("Process user:", GetUserIdentity(false, false));
  text += Line("Thread user:", GetUserIdentity(true, false));
  text += Line("Regkey:", settings.settings_key);
  text += Line("Module:", global.GetModuleName());
  text += Line("Source Directory:", settings.source_directory);
  text += Line("Log Directory:", settings.log_directory);
  text += Line("Request Log:", settings.request_log_path);
  text += Line("Error Log:", settings.error_log_path);
  text += Line("DataFile:", settings.data_file);
  text += Line("RRDtool:", settings.rrdtool);
  text += Line("RFS Directory:", settings.rfs_directory);
  text += Line("RFS Quota:", QuotaText(settings.rfs_quota));
  // Read once, so that the test for 0 and the printed figure use the same number.
  const uint32_t used = global.GetRfsStore()->Used();
  text += Line("RFS Usage:", used == 0 ? GStr("(unknown)") : FormatSize(used));
  text += Line("Shared Directory:", settings.shared_directory);
  text.AppendFormat("%-20s %d\n", "Userlimit:", static_cast<int>(settings.user_limit));
  text += Line("Sysinfo ACL:", global.GetSysinfoAcl()->GetText());
  text.AppendFormat("%-20s 0x%X\n", "Trace options:", static_cast<unsigned>(global.GetTraceOptions()));
  text += Line("Started:", DateOf(global.GetStartTime()));
  // Built without Line because the restart count follows the date, so the date has to be escaped
  // here.
  if (global.GetRestartCount() > 0) {
    text.AppendFormat("%-20s %s (#%d)\n", "Restarted:", EscapedHtml(global.GetRestartedDate()).c_str(),
                      global.GetRestartCount());
  }
  text += Line("Cache flushed:", global.GetCacheFlushedDate());
  return text;
}

GStr CounterLines(GGlobal& global) {
  GStr text = GStr::Format("%-20s %7ld\n", "Requests:", static_cast<long>(global.GetRequestCount()));
  for (int level = 0; level <= 3; ++level) {
    // The label is made first so that it can be padded as a whole: " - errlevel 2:" has 14
    // characters and gets 6 blanks, which puts its count under the request count.
    const GStr label = GStr::Format(" - errlevel %d:", level);
    text.AppendFormat("%-20s %7ld %s\n", label.c_str(), static_cast<long>(global.GetErrorLevelCount(level)),
                      FormatLastOccurrence(global.GetErrorLevelTime(level), global.GetClock()).c_str());
  }
  double load[3];
  // The result is used at once, so GetEntry has to return an entry for each of the three periods.
  for (int i = 0; i < 3; ++i) load[i] = global.GetRates().GetEntry("sys::load", "requests", kLoadPeriods[i], 0, true)->GetRate();
  text.AppendFormat("%-20s %.3lf, %.3lf, %.3lf\n", "Load average:", load[0], load[1], load[2]);
  return text;
}

// The request's URL without query and without one trailing '/'.
GStr PageHref(GHttpRequest& request) {
  GStr href = request.GetURL(false);
  // The length test keeps the index from going below 0 on an empty URL. The slash goes because the
  // link paths bring their own: "/app/sysinfo/" becomes "/app/sysinfo", and "/threads" can follow
  // it directly.
  if (href.GetLength() > 0 && href[href.GetLength() - 1] == '/') href = href.Left(href.GetLength() - 1);
  return EscapedHtml(href);
}

// Expects `href` as PageHref returns it, already escaped and without a closing slash, because it
// is pasted into the attributes unchanged.
GStr Links(GGlobal& global, const GStr& href) {
  const AppSettings settings = global.GetSettings();
  // The order here is the order on the page, and `shown` hides a link whose feature is not set up.
  // Each path must still match an entry of the dispatch table: "/cache.txt" works because only the
  // 6 characters of "/cache" are compared, and "/sessions" because only the 8 of "/session" are.
  const struct {
    const char* path;
    const char* title;
    bool shown;
  } links[] = {
      {"/rrd/", "RRD Graphs", !settings.rrdtool.IsEmpty()},
      {"/cache.txt", "Server Cache", true},
      {"/threads", "Threads", true},
      {"/dns", "DNS Cache", true},
      {"/appscope", "Application Scope", true},
      {"/sessions", "Sessions", true},
      {"/db", "Database Contexts", true},
      {"/log/", "Log Directory", !settings.log_directory.IsEmpty()},
      {"/funcs", "Registered functions", global.ZenFuncPtr() != nullptr},
      {"/com", "COM Cache", ComCache() != nullptr},
      {"/rates", "Avgrates", true},
      {"/restart", "Restart Application", true},
  };
  GStr text = "<h3>More Information</h3>\n";
  for (const auto& link : links) {
    if (link.shown) text.AppendFormat("<a href=\"%s%s\">%s</a><br>\n", href.c_str(), link.path, link.title);
  }
  return text;
}

}  // namespace

// Writes the page piece by piece into the request, so the header has to be settled before the
// first WriteString. The rest of the path is ignored, as the dispatch table sends just "" and "/"
// here.
void DisplayGlobal(GHttpRequest& request, std::string_view) {
  TraceScope trace("GGlobal::Display");
  GGlobal& global = *GGlobal::Current();
  // An application that does not serve keeps its "500 Application Error".
  if (request.GetOutput().GetState() == ResponseOutput::kNothing) request.HttpOK("200 OK", "Content-Type: text/html");
  request.WriteString("<html><head><title>System Information</title></head>\n<body bgcolor=\"#ffffff\">\n");
  WriteHealthHeadings(request, global);
  request.WriteString("\n<h1>System Information</h1>\n");
  request.WriteString(GStr::Format("strovane version %s<br>\nBuilt %s %s with g++ %s.<br>\n", kEngineVersion,
                                   __DATE__, __TIME__, __VERSION__));
  request.WriteString("<p>Running with object sanity checking at level 3<br>\n");
  request.WriteString("\n<h3>Settings</h3><pre>\n");
  // Both blocks stay inside the <pre> element, since their columns are aligned with blanks that
  // HTML would otherwise collapse.
  request.WriteString(SettingsLines(global));
  request.WriteString(CounterLines(global));
  request.WriteString("</pre>\n");

  const GStr href = PageHref(request);
  if (global.HaveSettingsChanged()) {
    request.WriteString(GStr::Format(
        "<b>Note:</b> Registry settings have been updated since last read!<br>\nApplication should be <a "
        "href=\"%s/restart\">restarted</a> for new settings to take effect.\n",
        href.c_str()));
  }
  // Count and start time come from one call, so the note pairs figures that belong together.
  const GLog::LostLines lost = GLog::GetLostLines();
  if (lost.count > 0) {
    request.WriteString(GStr::Format(
        "<b>Note:</b> %llu error-log lines could not be written since %s (is the log directory's disk full?); they "
        "went to standard error and syslog.<br>\n",
        static_cast<unsigned long long>(lost.count), GTime(lost.since).Format("%Y-%m-%d %H:%M:%S").c_str()));
  }
  // While no steady name can be read, the page shows the placeholder text instead of failing.
  const std::string locale = platform::SteadyProcessLocaleName().value_or("(being changed)");
  request.WriteString(GStr::Format("<h3>Locale Information</h3>\n<pre>\nLC_ALL = '%s'\n</pre>\n",
                                   EscapedHtml(locale.c_str()).c_str()));
  const GStr data_file = global.GetSettings().data_file;
  // Without a data file the whole section is left out, including the note about a changed file.
  if (!data_file.IsEmpty()) {
    // Cut to 128 characters before escaping: the other way round, the cut could fall inside an
    // entity such as "&amp;" and leave broken markup.
    request.WriteString(GStr::Format("<h3>Loaded WAD-file '%s'</h3>\n<pre>\n", EscapedHtml(data_file.Left(128)).c_str()));
    request.WriteString(EscapedHtml(global.GetAppDataText()));
    request.WriteString("\n</pre>\n");
    if (global.HasDataFileChanged()) {
      request.WriteString(GStr::Format(
          "<b>Note:</b> File on disk has changed since last loaded!<br>\nApplication should be <a "
          "href=\"%s/restart\">restarted</a> for new file to be loaded.\n",
          href.c_str()));
    }
  }
  request.WriteString(Links(global, href));
  request.WriteString("<p><hr></body></html>");
}

/*
 * Reads one file into memory, runs it through the process-wide engine as a single request and
 * turns the outcome into a GDeliveryResult. The checks run in order: the engine must be running,
 * the size must fit and the read must succeed before credentials, content type and path are worked
 * out. A missing engine leaves the file undelivered, a file that cannot be loaded is settled as
 * failed, and an engine failure leaves Deliver as an exception.
 */
#include "service/delivery/internal/internal_delivery.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/foundation/codecs/base64.h"
#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "platform/files/file_bytes.h"
#include "platform/base/last_error.h"
#include "service/delivery/file_info_query.h"
#include "service/delivery/internal/internal_engine.h"
#include "service/log/section_log.h"
#include "service/log/url_mask.h"
#include "service/queue/content_type.h"

namespace {

constexpr int kStatusFailed = 999;
// The control block counts the body in 32 bits.
constexpr uint64_t kLargestBody = UINT32_MAX;

}  // namespace

GDeliveryResult GInternalDelivery::Deliver(GFileEntry& entry, platform::ExclusiveFile file) {
  const GStr& section = section_.name();
  const GStr shown_url = LogSafe(MaskUrlPassword(section_.url));
  GInternalEnginePort* engine = TheInternalEngine();
  if (engine == nullptr) {
    // The service starts the engine whenever a section has an internal URL.
    file.Close();
    section_log(kLogError, section, "cannot deliver '%s' to %s: the Strovane engine is not running",
                LogSafe(entry.name).c_str(), shown_url.c_str());
    return GDeliveryResult::NotDelivered();
  }

  std::string body;
  GStr failure;
  // Tested before the read, so a file over the limit is refused without being loaded. A body of
  // 4294967295 bytes still passes; one byte more does not.
  if (static_cast<uint64_t>(file.status().st_size) > kLargestBody) {
    failure = "The file is too large for a request (4 GB and more).";
  } else if (!platform::ReadAll(file.fd(), body)) {
    // GetLastErrorText takes its text from the thread's last error, so errno is stored there
    // before another call can change it.
    platform::SetLastErrorFromErrno(errno);
    failure = GetLastErrorText();
  }
  file.Close();
  if (!failure.IsEmpty()) {
    section_log(kLogError, section, "sending of '%s' to %s failed.\n\t%s", LogSafe(entry.name).c_str(),
                shown_url.c_str(), LogSafe(failure).c_str());
    return GDeliveryResult::Settled(kStatusFailed);
  }

  const bool has_user = !section_.destination.user.IsEmpty();
  const GStr& user_password = section_.authentication;
  // The user only decides whether credentials are sent; what gets encoded is the whole of
  // section_.authentication. Without a user the engine is given null, not an empty string.
  const GStr credentials = has_user ? Base64EncodeLine(user_password.c_str(), user_password.GetLength()) : GStr();
  const GStr content_type = SettleContentType(entry, section_.source);
  section_log(kLogDetail, section, "sending request to %s", shown_url.c_str());
  GInternalAnswer answer;
  std::string engine_failure;
  if (!engine->Deliver(RequestPath(section_, entry).str(), body,
                       has_user ? credentials.c_str() : nullptr, content_type.c_str(),
                       answer, engine_failure)) {
    // The engine reports its failure as text because no exception may cross the module's border;
    // here, on the service's side, it becomes one.
    throw GStr(std::string_view(engine_failure));
  }
  return GDeliveryResult::Answered(answer.status, GStr(std::string_view(answer.status_text)),
                                   GStr(std::string_view(answer.content_type)), GStr(std::string_view(answer.body)));
}

std::unique_ptr<GDelivery> MakeInternalDelivery(const GSectionConfig& section) {
  return std::make_unique<GInternalDelivery>(section);
}

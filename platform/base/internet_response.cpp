/*
 * Keeps one reply per thread; the reference handed out shows whatever that thread stores next.
 */
#include "platform/base/internet_response.h"

#include <utility>

namespace platform {
namespace {
thread_local std::string t_last_reply;
}  // namespace

void SetLastInternetResponse(std::string reply) { t_last_reply = std::move(reply); }

const std::string& GetLastInternetResponse() noexcept { return t_last_reply; }

}  // namespace platform

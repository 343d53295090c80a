/*
 * Walks the list from its end and cuts off one entry per turn, so the loop ends when nothing is
 * left.
 */
#include "engine/core/request/text/forwarded_client.h"

#include <string_view>

GStr FindForwardedClient(const HostAcl& proxies, const GStr& forwarded) {
  std::string_view rest = forwarded.view();
  while (!rest.empty()) {
    const size_t comma = rest.rfind(',');
    std::string_view entry = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    const size_t first = entry.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    entry = entry.substr(first, entry.find_last_not_of(" \t") - first + 1);
    const GStr address(entry);
    // For "a, b, p" with only p allowed, p is skipped and b is returned; a is never looked at.
    if (proxies.Check(address.c_str()) != 1) return address;
  }
  return GStr();
}

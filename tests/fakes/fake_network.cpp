#include "tests/fakes/fake_network.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace {

struct OneAddress {
  addrinfo info;
  sockaddr_in address;
};

}  // namespace

int FakeNetwork::GetAddrInfo(const char* node, const addrinfo*, addrinfo** result) {
  ++lookups;
  in_addr parsed;
  std::string dotted;
  if (inet_pton(AF_INET, node, &parsed) == 1) {
    dotted = node;
  } else {
    auto found = addresses.find(node);
    if (found == addresses.end()) return EAI_NONAME;
    dotted = found->second;
  }
  auto* entry = new OneAddress{};
  entry->address.sin_family = AF_INET;
  inet_pton(AF_INET, dotted.c_str(), &entry->address.sin_addr);
  entry->info.ai_family = AF_INET;
  entry->info.ai_socktype = SOCK_STREAM;
  entry->info.ai_addrlen = sizeof entry->address;
  entry->info.ai_addr = reinterpret_cast<sockaddr*>(&entry->address);
  *result = &entry->info;
  return 0;
}

void FakeNetwork::FreeAddrInfo(addrinfo* result) { delete reinterpret_cast<OneAddress*>(result); }

int FakeNetwork::GetNameInfo(const sockaddr* address, socklen_t, char* host, size_t host_length, int flags) {
  ++lookups;
  if (address->sa_family != AF_INET) return EAI_FAMILY;
  char dotted[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, dotted, sizeof dotted);
  auto found = names.find(dotted);
  std::string answer;
  if (found != names.end()) {
    answer = found->second;
  } else if (flags & NI_NAMEREQD) {
    return EAI_NONAME;
  } else {
    answer = dotted;
  }
  if (answer.size() + 1 > host_length) return EAI_OVERFLOW;
  memcpy(host, answer.c_str(), answer.size() + 1);
  return 0;
}

/*
 * Answers forward and reverse name look-ups from a test's tables through the system resolver's
 * call shapes. GetAddrInfo builds a heap-allocated list that must go back to FreeAddrInfo, while
 * GetNameInfo copies its answer into the caller's buffer. Look-ups that reach a table raise the
 * counters and the run time even when they find nothing.
 */
#include "tests/fakes/fake_network.h"

#include <cstring>

#include "platform/net/net_address.h"

namespace {

// The addrinfo must stay the first member, since FreeAddrInfo casts its pointer back to Answer;
// ai_addr points into the same allocation.
struct Answer {
  addrinfo info{};
  platform::NetAddress address;
};

addrinfo* Chain(const std::vector<platform::NetAddress>& addresses, const addrinfo* hints) {
  addrinfo* head = nullptr;
  addrinfo** tail = &head;
  for (const platform::NetAddress& address : addresses) {
    auto* answer = new Answer{};
    answer->address = address;
    answer->info.ai_family = address.storage.ss_family;
    answer->info.ai_socktype = hints && hints->ai_socktype ? hints->ai_socktype : SOCK_STREAM;
    answer->info.ai_protocol = hints ? hints->ai_protocol : 0;
    answer->info.ai_addrlen = address.length;
    answer->info.ai_addr = reinterpret_cast<sockaddr*>(&answer->address.storage);
    *tail = &answer->info;
    // Moving the tail to the new node's link keeps the answers in table order.
    tail = &answer->info.ai_next;
  }
  return head;
}

}  // namespace

int FakeNetwork::GetAddrInfo(const char* node, const addrinfo* hints, addrinfo** result) {
  std::vector<platform::NetAddress> answers(1);
  if (!platform::ParseNumericHost(node, &answers[0])) {
    if (hints && (hints->ai_flags & AI_NUMERICHOST)) return EAI_NONAME;
    ++forward_lookups;
    run_time_ms += run_time_per_lookup_ms;
    auto found = addresses.find(node);
    if (found == addresses.end() || found->second.empty()) return EAI_NONAME;
    answers.resize(found->second.size());
    for (size_t i = 0; i < answers.size(); ++i) platform::ParseNumericHost(found->second[i].c_str(), &answers[i]);
  }
  *result = Chain(answers, hints);
  return 0;
}

void FakeNetwork::FreeAddrInfo(addrinfo* result) {
  while (result) {
    addrinfo* next = result->ai_next;
    delete reinterpret_cast<Answer*>(result);
    result = next;
  }
}

int FakeNetwork::GetNameInfo(const sockaddr* address, socklen_t length, char* host, size_t host_length, int flags) {
  ++reverse_lookups;
  run_time_ms += run_time_per_lookup_ms;
  std::string text = platform::AddressText(address, length);
  if (text.empty()) return EAI_FAMILY;
  auto found = names.find(text);
  std::string answer;
  if (found != names.end()) {
    answer = found->second;
  } else if (flags & NI_NAMEREQD) {
    return EAI_NONAME;
  } else {
    answer = text;
  }
  // The extra byte is the terminating null: "dual.lan" has 8 characters and needs a buffer of at
  // least 9.
  if (answer.size() + 1 > host_length) return EAI_OVERFLOW;
  memcpy(host, answer.c_str(), answer.size() + 1);
  return 0;
}

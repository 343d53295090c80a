#include "service/app/out_of_memory.h"

#include <new>

#include "service/app/system_dump.h"
#include "service/log/service_log.h"

namespace {

char* g_reserve = nullptr;
bool g_reserve_given_up = false;
// Set while the failure is reported: the report allocates too, and when that
// fails as well it must fail at once instead of reporting again, endlessly.
thread_local bool t_reporting = false;

void FreeReserve() {
  delete[] g_reserve;
  g_reserve = nullptr;
}

void NewHandler() {
  if (!out_of_memory_handler()) throw std::bad_alloc();
}

}  // namespace

void install_out_of_memory_handler() {
  g_reserve_given_up = false;
  if (g_reserve == nullptr) g_reserve = new char[kMemoryReserveBytes];
  std::set_new_handler(NewHandler);
}

void remove_out_of_memory_handler() {
  std::set_new_handler(nullptr);
  FreeReserve();
}

bool out_of_memory_handler() {
  if (t_reporting) return false;
  FreeReserve();
  const bool first = !g_reserve_given_up;
  g_reserve_given_up = true;
  t_reporting = true;
  try {
    // The handler does not learn the size that was asked for.
    log_message(kLogAlways, "Out of memory error when trying to allocate memory");
    dump_system_info();
  } catch (const std::bad_alloc&) {
    // Not even the report fits: the allocation's own outcome still counts.
  }
  t_reporting = false;
  return first;
}

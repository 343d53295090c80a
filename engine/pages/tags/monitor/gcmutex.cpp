/*
 * Keeps named locks in the application's object cache and records who holds them. Requests that
 * ask Find for the same name meet on the same object. Taking and releasing the locks is left to
 * the caller, which reports its hold through SetOwner, with the request at the start and null at
 * the end. AddOwnerInfo and Display read that record under the same object lock that SetOwner
 * writes it under, so they see its fields together.
 */
#include "engine/pages/tags/monitor/gcmutex.h"

#include <mutex>

#include "engine/core/request/ghttp_request.h"
#include "engine/core/sysinfo/lists/sysinfo_table_page.h"
#include "engine/foundation/display/display_formats.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/values/model/error_values.h"

namespace {

GDateTime LocalTime(int64_t seconds) {
  GDateTime date;
  date.SetTime(seconds);
  return date;
}

}  // namespace

GCMutex::GCMutex(const char* name) : CachedObject(name, nullptr) {}

GCacheObj* GCMutex::Create(const char* name, const char* /*file*/) { return new GCMutex(name); }

refptr<GCMutex> GCMutex::Find(const GStr& name) {
  GCache* cache = CacheEnv().ApplicationCache();
  G_ASSERT(cache != nullptr, "c_mutex");
  const GStr key = GStr::Format("mutex::%s", name.c_str());
  const refptr<GCacheObj> object = cache->GetObj(key.c_str(), &GCMutex::Create, nullptr);
  auto* mnode = dynamic_cast<GCMutex*>(object.get());
  if (!mnode) ThrowAssertion("mnode!=NULL", "c_mutex", __LINE__);
  // Takes a reference of its own before `object` gives up its one, so the mutex lives on for the
  // caller.
  return refptr<GCMutex>(mnode);
}

// The answer can be out of date as soon as the guard is gone; it is a hint, not a hold on the
// lock.
bool GCMutex::HasOwner() {
  std::lock_guard<GCriticalSection> guard(GetLock());
  return lock_time_ != 0;
}

// The lock time doubles as the mark of a holder: 0 means nobody, so it is reset along with the
// texts.
void GCMutex::SetOwner(GHttpRequest* request, const GStr& location) {
  std::lock_guard<GCriticalSection> guard(GetLock());
  owner_location_ = location;
  if (!request) {
    owner_ = GStr();
    owner_path_ = GStr();
    owner_host_ = GStr();
    lock_time_ = 0;
    return;
  }
  const refptr<IdentityNode> identity = request->GetIdentity();
  owner_ = identity ? identity->login : GStr("anonymous");
  lock_time_ = CacheEnv().Now();
  owner_path_ = request->GetPathInfo();
  owner_host_ = request->GetClientAddress();
}

void GCMutex::AddOwnerInfo(GErrMsg& error) {
  std::lock_guard<GCriticalSection> guard(GetLock());
  error.SetAttrNumber("waiters", waiters_.load());
  // The holder may have left between the failed wait and this call; the error then carries the
  // waiters alone.
  if (lock_time_ == 0) return;
  error.SetAttr("owner", owner_.c_str());
  error.SetAttr("owner_path", owner_path_.c_str());
  error.SetAttr("owner_host", owner_host_.c_str());
  error.SetAttr("owner_location", owner_location_.c_str());
  SetAttrItem(error, "owner_timestamp", refptr<ZenItem>(new ZenItem(LocalTime(lock_time_))));
  error.SetAttr("owner_duration", FormatDuration(CacheEnv().Now() - lock_time_).c_str());
}

GStr GCMutex::Display(GHttpRequest& request) {
  GStr page = CachedObject::Display(request);
  std::lock_guard<GCriticalSection> guard(GetLock());
  page += "\nGCMutex data:\n";
  page.AppendFormat("\t%-20s %8lu\n", "Waiters:", static_cast<unsigned long>(waiters_.load()));
  if (lock_time_ != 0) {
    // Login, path and client come from the request, so they are escaped before they go into the
    // page.
    page.AppendFormat("\t%-20s %s\n", "Mutex owner:", EscapedHtml(owner_).c_str());
    page.AppendFormat("\t%-20s %s (%s ago)\n", "Locked since:", LocalTime(lock_time_).Format().c_str(),
                      FormatDuration(CacheEnv().Now() - lock_time_).c_str());
    page.AppendFormat("\t%-20s %s\n", "Request path:", EscapedHtml(owner_path_).c_str());
    page.AppendFormat("\t%-20s %s\n", "Client hostname:", EscapedHtml(owner_host_).c_str());
  }
  page += "--END--\n";
  return page;
}

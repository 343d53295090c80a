/*
 * Implements what cached objects share: names, expiry, entity tags, a stored exception and the
 * record of which object uses which. Uses fetches the needed object from the cache and AddUser
 * notes the dependency on both sides, as a link in the used object and a line of text in the user.
 * Links lead to objects without keeping them alive. state_lock_ guards the texts, tags, expiry and
 * user table, lock_ the exception, and atomic flags let the common checks go without a lock.
 */
#include "engine/objects/cache/cached_object.h"

#include <cstring>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/objects/cache/engine_cache.h"

namespace {

// Whether the comma-separated `list` has `tag` as one of its entries.
bool ListsEntry(const GStr& list, const char* tag) {
  const size_t length = std::strlen(tag);
  for (const char* entry = list.c_str();;) {
    const char* comma = std::strchr(entry, ',');
    const size_t entry_length = comma ? static_cast<size_t>(comma - entry) : std::strlen(entry);
    // Comparing lengths first keeps a mere prefix from matching: "a1" is not an entry of "a12,b".
    if (entry_length == length && std::strncmp(entry, tag, length) == 0) return true;
    if (!comma) return false;
    entry = comma + 1;
  }
}

}  // namespace

CachedObject::CachedObject(const char* name, const char* file)
    : name_(name), key_(name), file_(file), link_(std::make_shared<ObjectLink>(this)) {
  key_.MakeLower();
  CacheEnvironment& environment = CacheEnv();
  created_.store(environment.Now());
  InitSharedFile(environment);
  const GStr source = environment.SourceDirectory();
  if (!file_.IsEmpty() && !source.IsEmpty() && std::strncmp(file_.c_str(), source.c_str(), source.GetLength()) == 0) {
    // The guid is the path below the source directory: with "/app" as source, "/app/img/x.gif"
    // gives "/img/x.gif". A file elsewhere leaves it empty, to be set by SetGuid.
    guid_ = file_.Mid(source.GetLength());
  }
  file_.Replace('\\', '/');
  guid_.Replace('\\', '/');
}

// Other objects may still hold this link in their user tables; once cleared it yields null there
// instead of a dangling pointer.
CachedObject::~CachedObject() { link_->Clear(); }

GCacheObj* CachedObject::Create(const char* name, const char* file) { return new CachedObject(name, file); }

GStr CachedObject::GetClassName() const {
  if (typeid(*this) == typeid(CachedObject)) return "GCacheObj";
  const GStr qualified = DemangledTypeName(typeid(*this));
  const size_t scope = qualified.view().rfind("::");
  // Drops the namespaces: "a::b::Page" becomes "Page", the 2 skipping the "::" itself.
  return scope == std::string_view::npos ? qualified : GStr(qualified.view().substr(scope + 2));
}

void CachedObject::Uses(const char* name, const char* file, Factory factory) {
  GCache* cache = GetOwner();
  // An object not yet in a cache falls back to the application's; with neither, nothing is fetched
  // or recorded.
  if (!cache) cache = CacheEnv().ApplicationCache();
  if (!cache) return;
  const refptr<GCacheObj> used = cache->GetObj(name, factory, file, true);
  if (auto* object = dynamic_cast<CachedObject*>(used.get())) object->AddUser(this);
}

void CachedObject::AddUser(CachedObject* user) {
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    std::shared_ptr<ObjectLink>& entry = users_[user->key_];
    // A user already noted returns here, so its list of uses does not get the same name twice.
    if (entry && entry->LeadsTo(user)) return;
    entry = user->link_;  // new, or in place of a user of that name that is gone or replaced
  }
  // Called after the lock is released, because it takes the user's own lock: an object using
  // itself would otherwise lock one mutex twice, and two using each other could block for good.
  user->AppendUse(name_);
}

void CachedObject::AppendUse(const GStr& name) {
  std::lock_guard<std::mutex> guard(state_lock_);
  uses_ += name;
  uses_ += "\n";
}

std::vector<refptr<CachedObject>> CachedObject::GetUsers() {
  std::vector<std::pair<GStr, std::shared_ptr<ObjectLink>>> links;
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    // Copies the table so that the links are followed without the lock.
    links.assign(users_.begin(), users_.end());
  }
  std::vector<refptr<CachedObject>> users;
  std::vector<std::pair<GStr, std::shared_ptr<ObjectLink>>> gone;
  for (const auto& [key, link] : links) {
    if (refptr<CachedObject> user = link->Get()) {
      users.push_back(user);
    } else {
      gone.emplace_back(key, link);
    }
  }
  if (!gone.empty()) {  // forget them, unless a successor took their place meanwhile
    std::lock_guard<std::mutex> guard(state_lock_);
    for (const auto& [key, link] : gone) {
      // The link is compared as well as the key, since AddUser may have put a new object under the
      // same name after the copy was made.
      if (const auto entry = users_.find(key); entry != users_.end() && entry->second == link) users_.erase(entry);
    }
  }
  return users;
}

GStr CachedObject::GetUses() {
  std::lock_guard<std::mutex> guard(state_lock_);
  return uses_;
}

void CachedObject::SetExpires(const GDateTime& date) {
  std::lock_guard<std::mutex> guard(state_lock_);
  // The expiry only ever moves earlier: with 12:00 set, 13:00 is ignored and 11:00 replaces it.
  if (expiry_ && GDateTime::Compare(date, *expiry_) >= 0) return;
  expiry_ = date;
  has_expiry_.store(true);
  expired_.store(false);
}

GStr CachedObject::GetExpiresText() {
  std::lock_guard<std::mutex> guard(state_lock_);
  return expiry_ ? expiry_->Format() : GStr();
}

void CachedObject::AddETag(const char* tag) {
  if (!tag || !*tag) return;
  std::lock_guard<std::mutex> guard(state_lock_);
  if (etags_.IsEmpty()) {
    etags_ = tag;
  } else if (!ListsEntry(etags_, tag)) {
    // "a" and then "b" give "a,b"; adding "a" again changes nothing.
    etags_ += ",";
    etags_ += tag;
  }
}

void CachedObject::SetETags(const GStr& tags) {
  std::lock_guard<std::mutex> guard(state_lock_);
  etags_ = tags;
}

GStr CachedObject::GetETags() {
  std::lock_guard<std::mutex> guard(state_lock_);
  return etags_;
}

void CachedObject::SetException(GFatalExc* exception) {
  std::lock_guard<GCriticalSection> guard(lock_);
  // Takes over the exception and frees the one before; null clears it. The flag is stored last, so
  // it does not announce an exception that is not yet in place.
  exception_.reset(exception);
  if (exception) exception->Uncount();
  has_exception_.store(exception != nullptr);
}

void CachedObject::RethrowException() {
  if (!has_exception_.load()) return;
  std::lock_guard<GCriticalSection> guard(lock_);
  // Tested again under the lock, as the exception may have been cleared since the flag was read.
  if (exception_) exception_->Rethrow();
}

bool CachedObject::IsNotFound() {
  if (!has_exception_.load()) return false;
  std::lock_guard<GCriticalSection> guard(lock_);
  return exception_ && exception_->GetError() && exception_->GetError()->GetCode() == "H015";
}

void CachedObject::SetGuid(const char* guid) {
  std::lock_guard<std::mutex> guard(state_lock_);
  // A guid is set once; this also refuses one when the constructor has already derived it from the
  // file's path.
  if (!guid_.IsEmpty()) ThrowAssertion("_guid==NULL", "cacheobj", __LINE__);
  guid_ = guid;
}

GStr CachedObject::GetGuid() {
  std::lock_guard<std::mutex> guard(state_lock_);
  return guid_;
}

void CachedObject::RemoveFromCache() {
  // The exchange hands the owner to one caller only, so repeated or simultaneous calls remove the
  // object once.
  if (EngineCache* owner = owner_.exchange(nullptr)) owner->RemoveObj(*this);
}

CachedObjectFacts CachedObject::GetFacts() {
  // Each getter locks for itself, so the facts are not one snapshot. Holding state_lock_ across
  // them would deadlock in GetUses.
  CachedObjectFacts facts;
  facts.class_name = GetClassName();
  facts.valid = !HasException();
  facts.expired = IsExpired();
  facts.modified = GetChangedTime();
  facts.file_time = GetFileTime();
  facts.uses = GetUses();
  facts.etags = GetETags();
  const std::vector<ProfileFigure> figures = GetHash();
  if (!figures.empty()) {
    facts.profiling = new ZenItem();
    facts.profiling->SetHash();
    for (const ProfileFigure& figure : figures) {
      facts.profiling->SetHashItem(new ZenItem(figure.value, figure.decimals), figure.name);
    }
  }
  return facts;
}

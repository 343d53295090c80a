/*
 * Puts the variable store of GScope behind one mutex per object and streams it to and from a
 * counted form. The accessors, ListVariables, Write and Read start by building a ScopeLock, so the
 * GScope helpers they call, which take no lock themselves, run with the mutex held. What leaves
 * the scope is a fresh holder or serialized text. The atomic changed_ links SetVariable, which
 * raises it, with Write and Read, which clear it, and can be polled without the mutex.
 */
#include "engine/values/scopes/gts_scope.h"

#include <string>

#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/scope_errors.h"
#include "engine/values/serial/serial_reader.h"
#include "engine/values/serial/zen_serial.h"

namespace {

constexpr const char* kSource = "tsscope";

// Holds the scope's mutex for a block, or raises W002 naming the line.
class ScopeLock {
 public:
  // A timeout throws out of this constructor, so the method that wanted the lock stops before
  // touching the variables.
  ScopeLock(GMutex& mutex, int line) : lock_(mutex.Handle(), GTSScope::kLockTimeoutMs) {
    if (!lock_) RaiseMutexTimeout(kSource, line);
  }

 private:
  GMutex::GLock lock_;
};

}  // namespace

GTSScope::GTSScope(const char* name, bool strict, bool read_only, bool skip_underscore)
    : GScope(name, nullptr, strict, read_only), skip_underscore_(skip_underscore) {
  TraceScope trace("GTSScope::GTSScope", [name] { return GStr::Format("name='%.128s'", name ? name : "(null)"); });
}

GTSScope::GTSScope(bool strict, bool read_only, GScope* target, bool skip_underscore)
    : GScope(strict, read_only, target), skip_underscore_(skip_underscore) {
  TraceScope trace("GTSScope::GTSScope", [target] {
    return GStr::Format("aliased_to='%.128s'", target && target->HasName() ? target->GetName().c_str() : "(null)");
  });
}

refptr<ZenItem> GTSScope::GetVariable(const char* name, int strictness) {
  const ScopeLock lock(mutex_, __LINE__);
  const refptr<ZenItem> found = GScope::GetVariable(name, strictness);
  // The copy is made before the lock's destructor runs, so no other thread can replace the holder
  // meanwhile.
  return found ? new ZenItem(*found) : nullptr;
}

bool GTSScope::SetVariable(const char* name, ZenItem* holder, bool force) {
  const ScopeLock lock(mutex_, __LINE__);
  // The flag goes up before the store is tried, so a set the base class refuses marks the scope as
  // well.
  if (!IsPrivate(name)) changed_.store(true, std::memory_order_release);
  return GScope::SetVariable(name, holder, force);
}

bool GTSScope::UnsetVariable(const char* name, bool force, int strictness) {
  const ScopeLock lock(mutex_, __LINE__);
  return GScope::UnsetVariable(name, force, strictness);
}

void GTSScope::Write(std::ostream& out) {
  const ScopeLock lock(mutex_, __LINE__);
  changed_.store(false, std::memory_order_release);
  // The count comes first in the output but is known only after the walk, so the entries are
  // buffered. With skip_underscore_, variables "a" and "_b" give the head "1{" and one entry.
  std::string entries;
  int count = 0;
  if (const ZenHash* variables = Variables()) {
    variables->ForEach([&](const GVarNode& node) {
      const char* name = node.GetName().c_str();
      if (IsPrivate(name)) return;
      ++count;
      entries.append(name, node.GetName().GetLength());
      entries += '\0';
      if (const ZenItem* item = node.GetItem().get()) AppendSerial(entries, *item);
      else entries += '!';
    });
  }
  const std::string head = std::to_string(count) + '{';
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  out.write(entries.data(), static_cast<std::streamsize>(entries.size()));
  out.put('}');
}

std::vector<std::pair<GStr, refptr<ZenItem>>> GTSScope::ListVariables() {
  const ScopeLock lock(mutex_, __LINE__);
  std::vector<std::pair<GStr, refptr<ZenItem>>> listed;
  if (const ZenHash* variables = Variables()) {
    variables->ForEach([&](const GVarNode& node) {
      const ZenItem* item = node.GetItem().get();
      listed.emplace_back(node.GetName(), item ? new ZenItem(*item) : new ZenItem());
    });
  }
  return listed;
}

bool GTSScope::Read(std::istream& in) {
  const ScopeLock lock(mutex_, __LINE__);
  DropVariables();
  ZenHash& variables = MakeVariables();
  changed_.store(false, std::memory_order_release);
  SerialReader reader(in);
  int64_t count = 0;
  int brace = 0;
  if (!reader.NextInteger(count) || count < 0 || !reader.NextMarker(brace) || brace != '{') return false;
  for (int64_t i = 0; i < count; ++i) {
    const GStr name = reader.ReadText('\0', "GTSScope");
    const refptr<ZenItem> item = new ZenItem();
    ReadSerialHolder(reader, *item);
    variables.Set(new GVarNode(name, item.get()));
  }
  int close = 0;
  // The variables are already in place here, so a missing '}' answers false but keeps them. "0{}"
  // reads as an empty scope and answers true.
  return reader.NextMarker(close) && close == '}';
}

// Pages run by several requests at once, for the tags that serialise or
// share work between requests. A page may hold <zsync at="point">: when it is
// generated, the test's hook of that point runs on the request's thread.
//
//   Hook("inside") = [&](GHttpRequest&) { ++count; };
//   WritePage("p.zml", "<zmonitor name=\"m\"><zsync at=\"inside\"/></zmonitor>");
//   const std::vector<Served> served = ServeAtOnce("/p.zml", 8);
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/pages/tags/control_tags_fixture.h"

class SyncTag : public TagClass<SyncTag, ZTag> {
 public:
  enum : size_t { kAt = kBaseFieldCount, kFieldCount };
  static constexpr TagField kOwnFields[] = {{"at"}};
  static constexpr TagSchema kSchema{"ZSync", &ZTag::kSchema, kOwnFields};
  using TagClass::TagClass;

  void SetAttribute(const GStr& name, const GStr& value) override {
    if (!SetFieldByName(name, value, kAt, kFieldCount)) ZTag::SetAttribute(name, value);
  }
  void GenerateOutput(GHttpRequest& request) override {
    const auto found = hooks->find(Field(kAt).str());
    if (found != hooks->end()) found->second(request);
    ZTag::GenerateOutput(request);
  }

  static inline std::map<std::string, std::function<void(GHttpRequest&)>>* hooks = nullptr;
};

// A gate that threads wait at until the test opens it, each with a generous
// bound, so that a fault shows as a failed wait instead of a hang.
class Gate {
 public:
  static constexpr auto kBound = std::chrono::seconds(20);

  void Open() {
    std::lock_guard<std::mutex> guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  // Counts the arrival, then waits for the gate; false when the bound ran out.
  bool Pass() {
    std::unique_lock<std::mutex> guard(lock_);
    ++arrived_;
    changed_.notify_all();
    return changed_.wait_for(guard, kBound, [&] { return open_; });
  }
  // Waits until `count` threads arrived; false when the bound ran out.
  bool AwaitArrivals(int count) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, kBound, [&] { return arrived_ >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
  int arrived_ = 0;
};

// Every request runs the page its path names; any thread may serve one.
class ConcurrentPageTest : public ControlTagTest {
 protected:
  ConcurrentPageTest() {
    static constexpr TagEntry kSyncTags[] = {{"zsync", MakeTag<SyncTag>}};
    RegisterTagFamily(kSyncTags);
    SyncTag::hooks = &hooks_;
    action().tree = empty_.get();
    action().before = [this](GHttpRequest& request) {
      const refptr<GScope> request_scope = new GReqScope(&request, false, false);
      GScopeGuard pushed(request.GetScopeStack(), request_scope.get());
      const std::unique_ptr<GFatalExc> raised =
          CatchRaised([&] { GPageModel::Find(request.GetPathInfo(), nullptr)->Run(request, false); });
      if (!raised) return;
      std::lock_guard<std::mutex> guard(lock_);
      raised_[request.GetECB()] = raised->GetError();
    };
  }
  ~ConcurrentPageTest() override { SyncTag::hooks = nullptr; }

  // The hook of <zsync at="point">; set them before requests run.
  std::function<void(GHttpRequest&)>& Hook(const std::string& point) { return hooks_[point]; }

  struct Served {
    std::string body;
    refptr<GErrMsg> error;  // the error that left the page; null for none
    std::string Code() const { return error ? error->GetCode().str() : std::string(); }
    std::string Attr(const char* name) const {
      const ErrorAttribute* attribute = error ? error->Attributes().Find(name) : nullptr;
      return attribute ? attribute->text.str() : "(none)";
    }
  };
  // One GET of the page file `path` ("/p.zml").
  Served Serve(const std::string& path) {
    EcbTestHost host("GET", path);
    host.SetVariable("REMOTE_ADDR", "127.0.0.1");
    Served served;
    served.body = Request(&host).body;
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = raised_.find(host.ecb());
    if (found != raised_.end()) {
      served.error = found->second;
      raised_.erase(found);
    }
    return served;
  }
  // `threads` requests of `path` at once, each on a thread of its own.
  std::vector<Served> ServeAtOnce(const std::string& path, int threads) {
    std::vector<Served> served(static_cast<size_t>(threads));
    std::vector<std::thread> running;
    for (size_t i = 0; i < served.size(); ++i) running.emplace_back([&, i] { served[i] = Serve(path); });
    for (std::thread& thread : running) thread.join();
    return served;
  }

 private:
  std::map<std::string, std::function<void(GHttpRequest&)>> hooks_;
  std::mutex lock_;
  std::map<EXTENSION_CONTROL_BLOCK*, refptr<GErrMsg>> raised_;
};

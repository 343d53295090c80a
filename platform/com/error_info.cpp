/*
 * Keeps one error object per thread and builds such objects from two texts. SetErrorInfo stores an
 * object in the calling thread's holder, and GetErrorInfo moves the holder's reference out to the
 * caller, so a second call with no new set in between answers S_FALSE.
 */
#include "platform/com/error_info.h"

#include <string>

namespace {

class TextErrorInfo final : public RefCounted<IErrorInfo> {
 public:
  // Copies both texts, so the views need to stay valid only during construction.
  TextErrorInfo(std::string_view source, std::string_view description)
      : source_(source), description_(description) {}

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IErrorInfo) {
      AddRef();
      *object = static_cast<IErrorInfo*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT GetSource(BSTR* source) override { return Give(source_, source); }
  HRESULT GetDescription(BSTR* description) override { return Give(description_, description); }

 private:
  // Each call converts the text anew, so the caller owns the BSTR it gets; a null conversion is
  // reported as E_OUTOFMEMORY.
  static HRESULT Give(const std::string& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = BstrFromSystemText(text);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  std::string source_;
  std::string description_;
};

// The thread's information; a holder so that it is released when the thread ends.
struct ThreadErrorInfo {
  ComPtr<IErrorInfo> info;
};
thread_local ThreadErrorInfo thread_info;

}  // namespace

HRESULT SetErrorInfo(uint32_t, IErrorInfo* info) {
  thread_info.info = ComPtr<IErrorInfo>(info);
  return S_OK;
}

HRESULT GetErrorInfo(uint32_t, IErrorInfo** info) {
  if (!info) return E_POINTER;
  *info = thread_info.info.Detach();
  return *info ? S_OK : S_FALSE;
}

IErrorInfo* MakeErrorInfo(std::string_view source, std::string_view description) {
  return new TextErrorInfo(source, description);
}

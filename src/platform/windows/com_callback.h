// COM event and completion handlers made from lambdas. The WebView2 SDK calls
// back through one-method interfaces (Invoke); MinGW has no WRL Callback, so
// this small object implements IUnknown's counting for them.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <utility>

namespace velutrin::platform::windows {

// COM interfaces have no virtual destructor by design: an object is only
// ever deleted by its own Release, here through the final class itself, so
// the warning about deleting through a base cannot apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// `iid` is the interface's IID constant from the SDK header.
template <class Interface, const IID& iid, class... Args>
class ComCallback final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;

  // The object lives as long as COM references it; the caller's ComPtr holds
  // the first reference.
  static Microsoft::WRL::ComPtr<Interface> make(Function function) {
    Microsoft::WRL::ComPtr<Interface> held;
    held.Attach(new ComCallback(std::move(function)));  // NOLINT: COM counts its own references
    return held;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(requested, IID_IUnknown) || IsEqualIID(requested, iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;  // NOLINT: the last COM reference is gone
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  explicit ComCallback(Function function) : function_(std::move(function)) {}
  ~ComCallback() = default;

  std::atomic<ULONG> references_{1};
  Function function_;
};

#pragma GCC diagnostic pop

}  // namespace velutrin::platform::windows

// COM for the calling thread, for as long as the holder lives: entered with
// CoInitializeEx and left with CoUninitialize only when this holder entered
// it. A thread already in an apartment of the other kind keeps its own
// (RPC_E_CHANGED_MODE) and is not left later.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace velutrin::platform::windows {

class ComApartment {
 public:
  explicit ComApartment(DWORD kind) : result_(CoInitializeEx(nullptr, kind)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  // Usable: entered here, or the thread already had an apartment.
  [[nodiscard]] bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
  [[nodiscard]] HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

}  // namespace velutrin::platform::windows

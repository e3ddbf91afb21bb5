// A notification area of the older kind, as a test's own X client: it owns
// the screen's system-tray selection and takes the icons' dock requests. Its
// own file: Xlib's macros would clash with the test framework's names.
#pragma once

#include <memory>

namespace velutrin::platform {

class XembedTrayManager {
 public:
  XembedTrayManager();
  ~XembedTrayManager();
  XembedTrayManager(const XembedTrayManager&) = delete;
  XembedTrayManager& operator=(const XembedTrayManager&) = delete;

  [[nodiscard]] bool open() const;
  // An icon has asked to be docked (SYSTEM_TRAY_REQUEST_DOCK).
  bool dock_requested();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velutrin::platform

// A paste into another program on X11: XTest key events, which the X server
// delivers to the focused window as if typed, and the window calls of the
// paste-back over the window manager's hints (EWMH), on a display connection
// of its own. Characters without a key on the keyboard are typed through a
// spare key code remapped to the character for the moment of its press.
#pragma once

#include <memory>
#include <string>

#include "common/result.h"
#include "platform/paste_input.h"

namespace velutrin::platform::linux_x11 {

class X11PasteInput final : public PasteInput {
 public:
  // Opens its own connection to `display_name` (DISPLAY when empty); an
  // error when there is no display or no XTest on it.
  static Result<std::unique_ptr<X11PasteInput>> create(const std::string& display_name = {});
  ~X11PasteInput() override;
  X11PasteInput(const X11PasteInput&) = delete;
  X11PasteInput& operator=(const X11PasteInput&) = delete;

  PasteInputPorts ports() override;

  struct Connection;

 private:
  explicit X11PasteInput(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace velutrin::platform::linux_x11

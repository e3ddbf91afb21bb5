// A paste into another program on X11: XTest key events into the focused
// window and the window calls over the window manager's hints, on a display
// connection of its own, with the machine's time.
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

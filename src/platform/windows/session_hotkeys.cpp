// On Windows the hotkeys are registered with the same session as everything
// else.
#include "platform/session_hotkeys.h"

namespace velutrin::platform {
namespace {

class SessionHotkeys final : public HotkeyRegistration {
 public:
  explicit SessionHotkeys(InputSession& session) : hotkeys_(session.ports().hotkeys) {}
  std::expected<void, OsError> register_hotkey(int id, std::uint32_t modifiers, VirtualKey vk) override {
    return hotkeys_.register_hotkey(id, modifiers, vk);
  }
  std::expected<void, OsError> unregister_hotkey(int id) override { return hotkeys_.unregister_hotkey(id); }

 private:
  HotkeyRegistration& hotkeys_;
};

}  // namespace

Result<std::unique_ptr<HotkeyRegistration>> make_session_hotkeys(InputSession& session) {
  return std::make_unique<SessionHotkeys>(session);
}

}  // namespace velutrin::platform

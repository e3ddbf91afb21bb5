// On Windows a paste types through the same session as everything else.
#include "platform/paste_input.h"

namespace velutrin::platform {
namespace {

class SessionPasteInput final : public PasteInput {
 public:
  explicit SessionPasteInput(InputSession& session) : session_(session) {}
  PasteInputPorts ports() override {
    const InputPorts ports = session_.ports();
    return {ports.injection, ports.key_state, ports.windows, session_.clock(), session_.sleeper(), session_.spawner()};
  }

 private:
  InputSession& session_;
};

}  // namespace

Result<std::unique_ptr<PasteInput>> make_paste_input(InputSession& session) {
  return std::make_unique<SessionPasteInput>(session);
}

}  // namespace velutrin::platform

#include "api/correction_status.h"

#include <array>
#include <utility>

#include "api/account_token.h"
#include "statistics/event_names.h"

namespace velutrin::api {

std::string correction_status_json(const CorrectionStatus& status) {
  std::string out = "{\"code\":\"" + status.code + "\",\"revision\":" + std::to_string(status.revision) +
                    ",\"updated_at_ms\":" + std::to_string(status.updated_at_ms) + "}";
  return out;
}

std::string_view correction_status_event(std::string_view code) {
  namespace events = statistics::events;
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> table = {{
      {"checking", events::kCorrectionStarted},
      {"paste_sent", events::kCorrectionPasteSent},
      {"unchanged", events::kCorrectionUnchanged},
      {"account_required", events::kCorrectionAccountRequired},
      {"capture_failed", events::kCorrectionCaptureFailed},
      {"target_changed", events::kCorrectionTargetChanged},
      {"unsafe_answer", events::kCorrectionUnsafeAnswer},
      {"request_failed", events::kCorrectionRequestFailed},
  }};
  for (const auto& [status, event] : table) {
    if (status == code) return event;
  }
  return {};
}

std::string_view classify_correction_failure(std::string_view error) {
  const auto has = [&](std::string_view part) { return error.find(part) != std::string_view::npos; };
  if (is_account_error(error)) return "account_required";
  // The user's clipboard could not be kept, so nothing was copied: a
  // failure of the capture, whatever else the reason names.
  if (has("capture") || has("foreground window") || has("could not be kept")) return "capture_failed";
  if (has("target") || has("focus")) return "target_changed";
  if (has("Correction changed") || has("Correction removed")) return "unsafe_answer";
  return "request_failed";
}

void CorrectionStatusBoard::set(std::string_view code) {
  if (const auto event = correction_status_event(code); !event.empty()) usage_.track_event(event);
  CorrectionStatus copy;
  {
    const std::lock_guard lock(mutex_);
    status_.code = std::string(code);
    ++status_.revision;
    status_.updated_at_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.wall().time_since_epoch()).count();
    copy = status_;
  }
  if (emitter_set_.load(std::memory_order_acquire)) emitter_("correction-status", correction_status_json(copy));
}

CorrectionStatus CorrectionStatusBoard::get() const {
  const std::lock_guard lock(mutex_);
  return status_;
}

void CorrectionStatusBoard::init_emitter(PageEventSink sink) {
  std::call_once(emitter_once_, [&] {
    emitter_ = std::move(sink);
    emitter_set_.store(emitter_ != nullptr, std::memory_order_release);
  });
}

bool CorrectionStatusBoard::try_begin_action() {
  bool expected = false;
  return running_.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
}

void CorrectionStatusBoard::finish(bool is_alt_n) noexcept {
  try {
    if (is_alt_n) {
      const std::string code = get().code;
      if (code == "waiting_release" || code == "capturing" || code == "checking" || code == "pasting") {
        set("request_failed");
      }
    }
  } catch (...) {
    // The flag below must clear whatever happens, or no hotkey works again.
  }
  running_.store(false, std::memory_order_release);
}

}  // namespace velutrin::api

#include "main/correction_desktop_binding.h"

namespace velutrin::app {

Result<api::CapturedSelection> CorrectionDesktopBinding::capture_selected_text(platform::Hwnd target) {
  auto captured = ports_.clipboard.capture_selected_text(target);
  if (!captured) return fail(std::move(captured.error()));
  return api::CapturedSelection{std::move(captured->selection.text), captured->selection.used_select_all,
                                std::move(captured->user_clipboard)};
}

}  // namespace velutrin::app

// Native message boxes and the system beep.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/input_types.h"

namespace velutrin::platform {

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // MessageBoxW: blocks the calling thread in a modal loop until answered;
  // returns the id:: answer, 0 when the box could not be shown. Thread
  // messages posted to the calling thread meanwhile are lost, as on Windows.
  virtual int message_box(Hwnd owner, std::string_view text, std::string_view caption, std::uint32_t style) = 0;
  // Answers every message box the thread shows with `answer`, as a click on
  // that button would (WM_COMMAND posted to each of the thread's dialogs):
  // a thread waiting in a box can then be joined. False when the thread
  // shows none.
  virtual bool answer_thread_message_boxes(ThreadId thread, int answer) = 0;
  // MessageBeep with an mb:: icon type (0 for the default sound).
  virtual bool message_beep(std::uint32_t type) = 0;
};

}  // namespace velutrin::platform

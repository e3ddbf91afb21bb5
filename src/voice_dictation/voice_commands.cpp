#include "voice_dictation/voice_commands.h"

namespace velutrin::voice_dictation {

using commands::Answer;
using commands::Args;
using commands::CallContext;
using commands::Route;

Status register_voice_commands(commands::Dispatcher& dispatcher, VoiceDictation& dictation) {
  std::vector<commands::CommandEntry> entries;
  // Off the UI thread: the status looks at the model folder on disk.
  entries.push_back({"get_voice_status", Route::async, {},
                     [&dictation](const Args&, const CallContext&) -> Result<Answer> {
                       return Answer(dictation.voice_status().to_json());
                     },
                     commands::Pool::window_workers, "Voice status worker failed: "});
  entries.push_back({"cancel_voice_recording", Route::sync, {},
                     [&dictation](const Args&, const CallContext&) -> Result<Answer> {
                       dictation.cancel_voice_recording();
                       return commands::json_null();
                     },
                     {}});
  for (auto& entry : entries) {
    if (auto added = dispatcher.add(std::move(entry)); !added) return added;
  }
  return ok();
}

}  // namespace velutrin::voice_dictation

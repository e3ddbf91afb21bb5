/*
 * Registers two page commands as thin wrappers around one shared downloader: each handler calls
 * it, blocks until it returns, and turns its result into a JSON answer or passes its error text
 * on.
 */
#include "model_download/model_download_commands.h"

#include <vector>

namespace velutrin::model_download {

using commands::Answer;
using commands::Args;
using commands::ArgType;
using commands::CallContext;
using commands::Route;

// The handlers keep a reference to `downloader`, so it must outlive every call the dispatcher can
// still make to them.
Status register_model_download_commands(commands::Dispatcher& dispatcher, ModelDownloader& downloader) {
  std::vector<commands::CommandEntry> entries;
  // Both wait on the mirror (the probe asks it for the archive's size), so
  // both run on the long-wait pool: a silent mirror holds no task worker.
  entries.push_back({"download_parakeet_model", Route::async, {{"onProgress", ArgType::channel}},
                     [&downloader](const Args& args, const CallContext&) -> Result<Answer> {
                       // A second call during a running download fails at once with "already in
                       // progress"; with the model already installed, the channel gets one
                       // complete report and the call succeeds.
                       if (auto done = downloader.download(args.channel("onProgress")); !done) {
                         return fail(done.error());
                       }
                       return commands::json_null();
                     },
                     commands::Pool::long_waits});
  entries.push_back({"probe_parakeet_model_download_progress", Route::async, {},
                     [&downloader](const Args&, const CallContext&) -> Result<Answer> {
                       auto progress = downloader.probe_progress();
                       if (!progress) return fail(progress.error());
                       return commands::json_answer(progress->to_json());
                     },
                     commands::Pool::long_waits});
  for (auto& entry : entries) {
    // The first refused entry ends the registration, and an entry added before it is not taken
    // back here.
    if (auto added = dispatcher.add(std::move(entry)); !added) return added;
  }
  return ok();
}

}  // namespace velutrin::model_download

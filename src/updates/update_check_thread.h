// The hourly update check in the background, and the rule that decides when
// it may show the update notice: at most once a day per process, and not
// before the time stored in the reminder file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "common/result.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "updates/update_service.h"

namespace velutrin::updates {

inline constexpr Millis kFirstCheckDelay{std::chrono::seconds(15)};
inline constexpr Millis kCheckInterval{std::chrono::hours(1)};

// `reminder` is the read of the reminder file. A file that exists but cannot
// be read counts as due, so a damaged file cannot hide the notice for ever;
// showing the notice then rewrites it.
[[nodiscard]] bool should_show_notice(std::string_view state, std::int64_t now, std::int64_t next_notice_not_before,
                                      const Result<std::int64_t>& reminder);

class UpdateCheckThread {
 public:
  // `show_notice` opens the update notice window; false when it could not.
  UpdateCheckThread(UpdateService& service, Sleeper& sleeper, Spawner& spawner, std::function<bool()> show_notice);
  // Stops the loop and joins the thread.
  ~UpdateCheckThread();
  UpdateCheckThread(const UpdateCheckThread&) = delete;
  UpdateCheckThread& operator=(const UpdateCheckThread&) = delete;

  // Starts "velutrin-update-check"; a second call does nothing.
  Status start();
  void stop();

  // One pass of the loop: a check, then the notice decision. Public so tests
  // drive passes without a thread.
  void run_pass();

 private:
  void loop();

  UpdateService& service_;
  Sleeper& sleeper_;
  Spawner& spawner_;
  std::function<bool()> show_notice_;
  std::unique_ptr<WakeSignal> wake_;
  std::mutex mutex_;
  bool stopping_{false};
  std::int64_t next_notice_not_before_{0};
  Thread thread_;
};

}  // namespace velutrin::updates

// The statistics worker and what owns it. start_analytics_thread() publishes
// the event channel once and starts the thread "velutrin-analytics", which
// stamps incoming events with the device description, keeps them in the
// persistent queue, records its own events (launch, first start, build
// change, pending update result, hourly heartbeat), keeps the account
// identity in step with the settings' token and uploads batches to the
// collector mirrors with back-off. All its timing runs on the Clock and
// Sleeper it was given.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "platform/http.h"
#include "platform/system_info.h"
#include "statistics/account_identity.h"
#include "statistics/event_tracker.h"

namespace velutrin::statistics {

using namespace std::chrono_literals;

// Timing and limits of the worker.
inline constexpr Millis kMessageWait = 250ms;
inline constexpr Millis kFirstUploadDelay = 10s;
inline constexpr Millis kHeartbeatPeriod = 3600s;
inline constexpr Millis kSettingsPeriod = 60s;
inline constexpr Millis kUploadPause = 30s;  // after a success, and after a failed save before an upload
inline constexpr Millis kMaxBackOff = 1800s;
inline constexpr Millis kFlushAnswerWait = 25s;

// What the worker reads from the settings file.
struct StatisticsSettings {
  std::string api_token;
  std::string ui_language;
};

// The result of a pending update found at start-up.
struct PendingUpdateEvent {
  std::string event_name;  // "update_install_success" or "update_not_applied"
  UpdateContext context;
};

// Services of neighbouring subsystems. A function left empty stands for a
// service that does nothing (default settings, no account, no update).
struct StatisticsNeighbours {
  std::function<StatisticsSettings()> load_settings;
  // Refreshes the account profile; on success it calls set_account() on the
  // identity. Its result is not used.
  std::function<void()> fetch_account_profile;
  std::function<std::optional<PendingUpdateEvent>()> verify_pending_update;
  std::function<void()> remove_pending_install;
  std::function<void()> start_update_check_thread;
};

struct StatisticsConfig {
  std::filesystem::path queue_path;  // analytics_queue.json in the runtime directory
  // The LOCALAPPDATA environment variable, read when the worker starts.
  std::function<std::optional<std::string>()> local_app_data;
  std::vector<std::string> collector_urls;  // the build's mirrors unless a test says otherwise
  std::function<Result<std::unique_ptr<platform::HttpClient>>(platform::HttpClientOptions)> make_http_client;
  std::optional<platform::HttpTestRouting> test_routing;  // tests only
};

// The defaults of a production build: the build's collector mirrors and the
// platform's HTTP client.
[[nodiscard]] StatisticsConfig default_statistics_config(std::filesystem::path queue_path,
                                                         std::function<std::optional<std::string>()> local_app_data);

class StatisticsService {
 public:
  StatisticsService(const Clock& clock, Sleeper& sleeper, Spawner& spawner, const platform::SystemInfo& system,
                    StatisticsNeighbours neighbours, StatisticsConfig config);
  // Ends the worker as stop_uploads() does and joins it.
  ~StatisticsService();
  StatisticsService(const StatisticsService&) = delete;
  StatisticsService& operator=(const StatisticsService&) = delete;

  [[nodiscard]] EventTracker& tracker() { return tracker_; }
  [[nodiscard]] AccountIdentity& identity() { return identity_; }

  // Publishes the channel and starts the worker, then the update-check
  // thread; a second call does nothing at all. A worker that cannot start is
  // ignored (its channel is closed, so later events are dropped at once).
  void start_analytics_thread();

  // True when the worker confirms it has just saved the queue; false when it
  // is not running, the channel refuses, the save failed or no answer came
  // within 25 s. Blocks: never call it from a hook or the UI thread.
  [[nodiscard]] bool flush_analytics_queue();

  // From any thread (the quit's cancel stage): the worker ends after its
  // current pass, and an upload in progress ends at once instead of after
  // the client's time limits. The events it carried stay queued on disk.
  void stop_uploads();

 private:
  class Worker;

  const Clock& clock_;
  Sleeper& sleeper_;
  Spawner& spawner_;
  const platform::SystemInfo& system_;
  StatisticsNeighbours neighbours_;
  StatisticsConfig config_;
  AccountIdentity identity_;
  EventTracker tracker_;
  std::shared_ptr<WakeSignal> arrival_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::mutex worker_mutex_;
  std::shared_ptr<Worker> worker_;
  Thread worker_thread_;
};

}  // namespace velutrin::statistics

/*
 * Runs usage statistics on one background thread: recorded events and flush requests arrive
 * through a channel, and the worker turns the events into queue entries, saves the queue and
 * uploads it in batches. start_analytics_thread() publishes the channel and spawns the worker,
 * whose start() prepares the device id, queue and client before pass() repeats until the stop flag
 * is set. Service and worker share the channel, the wake signal and the stop flag; the client has
 * a mutex because a stopping thread may cancel it. The destructor stops the worker and then joins
 * it.
 */
#include "statistics/statistics_service.h"

#include <mutex>

#include <algorithm>

#include "common/log.h"
#include "statistics/collector.h"
#include "statistics/device_info.h"
#include "statistics/event_names.h"
#include "statistics/event_queue.h"

namespace velutrin::statistics {
StatisticsConfig default_statistics_config(std::filesystem::path queue_path,
                                           std::function<std::optional<std::string>()> local_app_data) {
  StatisticsConfig config;
  config.queue_path = std::move(queue_path);
  config.local_app_data = std::move(local_app_data);
  config.collector_urls = analytics_collector_urls();
  config.make_http_client = &platform::make_http_client;
  return config;
}

// Owns the queue, the device id, the client and the timers; lives on its own
// thread and is touched by no other.
class StatisticsService::Worker {
 public:
  Worker(StatisticsService& service, std::shared_ptr<AnalyticsChannel> channel)
      : service_(service),
        clock_(service.clock_),
        channel_(std::move(channel)),
        arrival_(service.arrival_),
        stop_(service.stop_) {}

  // The stop flag is looked at between passes, so a pass already under way runs to its end;
  // cancelling the client keeps that end from waiting on an upload.
  void run() {
    if (!start()) {
      channel_->close();  // later events are dropped at once
      return;
    }
    while (!stop_->load()) pass();
    channel_->close();
  }

 public:
  // From any thread: ends an upload in progress at once.
  void cancel_upload() {
    // Pairs with the locked block in start(): stop_ is set before this runs, so either the client
    // is already here to be cancelled, or start() sees the flag after storing it.
    const std::lock_guard lock(client_mutex_);
    if (client_) client_->cancel_all();
  }

 private:
  [[nodiscard]] std::int64_t unix_now() const {
    return std::chrono::floor<std::chrono::seconds>(clock_.wall()).time_since_epoch().count();
  }

  [[nodiscard]] StatisticsSettings load_settings() const {
    const auto& load = service_.neighbours_.load_settings;
    return load ? load() : StatisticsSettings{};
  }

  void fetch_account_profile() const {
    if (service_.neighbours_.fetch_account_profile) service_.neighbours_.fetch_account_profile();
  }

  // Uses device_id_, so start() must have loaded the id before the first event is stamped.
  std::optional<QueuedEvent> stamped_event(std::string_view name) const {
    auto event = service_.tracker_.new_queued_event(name);
    if (event) fill_device_info(*event, service_.system_, device_id_);
    return event;
  }

  void record(std::string_view name) {
    if (auto event = stamped_event(name)) push_queued_event(queue_, std::move(*event));
  }

  Status save() { return save_analytics_queue(service_.config_.queue_path, queue_); }

  bool start() {
    const auto& config = service_.config_;
    const auto local_app_data = config.local_app_data ? config.local_app_data() : std::nullopt;
    if (!local_app_data || local_app_data->empty()) return false;
    auto device_id = load_or_create_device_id(device_id_folder(*local_app_data));
    if (!device_id) return false;
    device_id_ = std::move(*device_id);
    auto queue = load_analytics_queue(config.queue_path);
    if (!queue) return false;
    queue_ = std::move(*queue);
    // Pruning before the launch event is recorded lets outdated entries make room for it in a full
    // queue.
    prune_queued_events(queue_, unix_now());
    if (!config.make_http_client) return false;
    auto options = collector_client_options();
    options.test_routing = config.test_routing;
    auto client = config.make_http_client(std::move(options));
    if (!client) return false;
    {
      const std::lock_guard lock(client_mutex_);
      client_ = std::move(*client);
      // A stop that came while the client was made still reaches it.
      if (stop_->load()) client_->cancel_all();
    }

    const StatisticsSettings settings = load_settings();
    token_ = settings.api_token;
    // Done before the launch event is stamped, so an account id set by this call is already on
    // that event.
    if (!token_.empty()) fetch_account_profile();

    record(events::kAppLaunch);

    std::optional<PendingUpdateEvent> pending;
    if (service_.neighbours_.verify_pending_update) pending = service_.neighbours_.verify_pending_update();
    if (pending) {
      if (auto event = stamped_event(pending->event_name)) {
        event->update = pending->context;
        // This event is never discarded for lack of room.
        if (queue_.events.size() >= kQueueCapacity) queue_.events.erase(queue_.events.begin());
        queue_.events.push_back(std::move(*event));
      }
    }

    const std::uint32_t build = program_build_number();
    // Zero marks a queue that no start has completed on yet. With build 344, a stored 343 records
    // the build change and a stored 344 records neither event.
    if (queue_.last_build == 0) {
      record(events::kAnalyticsFirstStart);
    } else if (queue_.last_build != build) {
      record(events::kAppBuildChanged);
    }
    // Set after the comparison and before the save, so the next start compares against this build.
    queue_.last_build = build;

    // The pending install is removed only once the save has succeeded; until then its event exists
    // in memory alone.
    if (save() && pending && service_.neighbours_.remove_pending_install) {
      service_.neighbours_.remove_pending_install();
    }

    const Millis now = clock_.monotonic();
    next_upload_ = now + kFirstUploadDelay;
    heartbeat_start_ = now;
    settings_start_ = now;
    back_off_ = kUploadPause;
    return true;
  }

  void pass() {
    // The wait has a time limit, so the heartbeat, settings and upload checks below also run when
    // nobody notifies.
    arrival_->wait_for(kMessageWait);

    bool took_in = false;
    std::vector<std::shared_ptr<FlushReply>> flushes;
    // Replies are only collected while the channel is drained. They are answered after the save,
    // so one write serves every flush and event taken in during this pass.
    while (auto message = channel_->try_receive()) {
      if (auto* flush = std::get_if<FlushRequest>(&*message)) {
        flushes.push_back(std::move(flush->reply));
      } else {
        if (auto event = to_queued_event(std::get<RecordedEvent>(*message), service_.identity_)) {
          fill_device_info(*event, service_.system_, device_id_);
          push_queued_event(queue_, std::move(*event));
          took_in = true;
        }
      }
    }

    if (clock_.monotonic() - heartbeat_start_ >= kHeartbeatPeriod) {
      record(events::kAppRunning);
      // Restarting from the current time, not adding a period, gives one heartbeat after a long
      // delay instead of a burst of overdue ones.
      heartbeat_start_ = clock_.monotonic();
      took_in = true;
    }

    if (clock_.monotonic() - settings_start_ >= kSettingsPeriod) refresh_account();

    bool saved = true;
    // A flush saves even when no event came in, because its answer reports whether this write
    // succeeded.
    if (took_in || !flushes.empty()) saved = save().has_value();
    for (const auto& reply : flushes) reply->answer(saved);

    if (!saved || queue_.events.empty() || clock_.monotonic() < next_upload_) return;
    upload();
  }

  // Keeps the account identity in step with the token in the settings; while
  // a token is set but no account is known, the refresh is retried.
  void refresh_account() {
    const StatisticsSettings settings = load_settings();
    const bool unchanged = settings.api_token == token_;
    // An unchanged token needs no work if its account is known or if there is no token. An
    // unchanged token with account id 0 goes on and fetches again.
    if (unchanged && (service_.identity_.current_id() != 0 || settings.api_token.empty())) {
      settings_start_ = clock_.monotonic();
      return;
    }
    // Cleared before the fetch, so events are not stamped with the former account if the fetch
    // brings no new one.
    service_.identity_.set_account_id(0);
    if (!settings.api_token.empty()) fetch_account_profile();
    settings_start_ = clock_.monotonic();
    token_ = settings.api_token;
  }

  void upload() {
    prune_queued_events(queue_, unix_now());
    if (!save()) {
      // A failed save postpones the upload by the plain pause and leaves back_off_ as it was,
      // since the collector was not contacted.
      next_upload_ = clock_.monotonic() + kUploadPause;
      return;
    }
    // Read once, so the size check and the batch built below use the same language.
    const std::string language = load_settings().ui_language;
    const auto dropped = drop_unsendable_events(queue_, language);
    if (!dropped.empty()) {
      for (const auto& name : dropped) log_line("statistics: dropped the event \"" + name + "\", too large to upload");
      (void)save();
    }
    // Dropping may have emptied the queue. next_upload_ stays in the past then, so the next event
    // can go out without a further pause.
    if (queue_.events.empty()) return;
    const AnalyticsBatch batch = build_analytics_batch(queue_, language);
    const auto accepted = send_analytics_batch(*client_, batch, service_.config_.collector_urls);
    if (accepted) {
      // Only the acknowledged ids leave the queue; the other events stay for a later upload.
      remove_acknowledged_events(queue_, *accepted);
      (void)save();
      back_off_ = kUploadPause;
    } else {
      // Failures in a row wait two, four, then eight times kUploadPause, capped at kMaxBackOff;
      // one success returns to the plain pause.
      back_off_ = std::min(back_off_ * 2, kMaxBackOff);
    }
    next_upload_ = clock_.monotonic() + back_off_;
  }

  StatisticsService& service_;
  const Clock& clock_;
  std::shared_ptr<AnalyticsChannel> channel_;
  std::shared_ptr<WakeSignal> arrival_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::string device_id_;
  EventQueue queue_;
  // Made on the worker's thread; the quit cancels it from another.
  std::mutex client_mutex_;
  std::unique_ptr<platform::HttpClient> client_;
  std::string token_;
  Millis next_upload_{0};
  Millis heartbeat_start_{0};
  Millis settings_start_{0};
  Millis back_off_{kUploadPause};
};

StatisticsService::StatisticsService(const Clock& clock, Sleeper& sleeper, Spawner& spawner,
                                     const platform::SystemInfo& system, StatisticsNeighbours neighbours,
                                     StatisticsConfig config)
    : clock_(clock),
      sleeper_(sleeper),
      spawner_(spawner),
      system_(system),
      neighbours_(std::move(neighbours)),
      config_(std::move(config)),
      tracker_(clock, identity_),
      arrival_(sleeper.make_wake_signal()),
      stop_(std::make_shared<std::atomic<bool>>(false)) {}

StatisticsService::~StatisticsService() {
  // The stop must come before the join, which would otherwise wait on a loop that never ends. The
  // join must finish before the members go, because the worker refers to them.
  stop_uploads();
  worker_thread_.join();
}

void StatisticsService::stop_uploads() {
  // Stored before the notification, so the woken worker finds the flag set.
  stop_->store(true);
  arrival_->notify();
  std::shared_ptr<Worker> worker;
  {
    const std::lock_guard lock(worker_mutex_);
    // Copied under the lock and cancelled outside it; the copy keeps the worker alive during the
    // call. It is null if no thread was started.
    worker = worker_;
  }
  if (worker) worker->cancel_upload();
}

void StatisticsService::start_analytics_thread() {
  auto channel = std::make_shared<AnalyticsChannel>();
  // A second call ends here, so neither a second worker nor a second update check is started.
  if (!tracker_.publish_channel(channel)) return;
  auto worker = std::make_shared<Worker>(*this, channel);
  auto thread = spawner_.spawn({.name = "velutrin-analytics"}, [worker] { worker->run(); });
  if (thread) {
    {
      const std::lock_guard lock(worker_mutex_);
      worker_ = std::move(worker);
    }
    worker_thread_ = std::move(*thread);
  } else {
    // Without a worker nobody would drain the channel, so it is closed; the update check below is
    // started all the same.
    channel->close();
  }
  if (neighbours_.start_update_check_thread) neighbours_.start_update_check_thread();
}

bool StatisticsService::flush_analytics_queue() {
  // Shared with the worker, so the reply still exists if the worker answers after this wait has
  // run out.
  auto reply = std::make_shared<FlushReply>(sleeper_.make_wake_signal());
  if (!tracker_.send_flush_request(FlushRequest{reply})) return false;
  // Notified after the request is in the channel, so the woken worker finds it and need not sit
  // out its message wait.
  arrival_->notify();
  return reply->wait_for(kFlushAnswerWait);
}

}  // namespace velutrin::statistics

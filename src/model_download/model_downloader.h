// The speech model download: fetches the archive from the model mirror into
// a partial file that survives failures and restarts, resumes it with a
// ranged request, unpacks and installs it, and tells the pages how far it
// has come. One download runs at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/result.h"
#include "model_download/download_progress.h"
#include "model_download/model_archive.h"
#include "platform/host.h"
#include "platform/http.h"
#include "voice_dictation/dictation_ports.h"

namespace velutrin::model_download {

struct ModelDownloadPorts {
  std::filesystem::path runtime_dir;
  // Shared with nobody else's settings; may be null when the program could
  // not make one, and every download then fails to start.
  platform::HttpClient* http{nullptr};
  // https://<model download host>/files/velutrin-model-v3.zip
  std::string archive_url;
  const Clock& clock;
  ArchiveLimits limits;
  // A body that brings no byte for this long ends the download; it resumes
  // from what arrived on the next try.
  Millis stall_timeout{std::chrono::seconds(60)};
  // An event to every page, JSON payload.
  std::function<void(std::string_view event, std::string_view payload_json)> emit{};
  std::function<void(std::string_view name)> track_event{};
  // The dictation's last error: a failed download sets it, a finished one
  // clears it.
  std::function<void(std::optional<std::string> text)> set_last_error{};
  // After installing: switch dictation on, put the voice prompt away, show
  // the install notice, start loading the model.
  std::function<Status()> enable_voice_after_download{};
  std::function<void()> hide_voice_prompt{};
  std::function<Status()> show_voice_install_notice{};
  std::function<void()> preload_voice_model{};
};

class ModelDownloader final : public voice_dictation::ModelDownloadState {
 public:
  explicit ModelDownloader(ModelDownloadPorts ports);

  // The page command: downloads, unpacks and installs the model, with
  // progress on `channel` (may be empty) and as events. Resolves when the
  // model is installed; the error is the text the page shows.
  [[nodiscard]] Status download(const platform::Channel& channel);
  // How far an interrupted download had come, against the archive's size.
  [[nodiscard]] Result<ModelDownloadProgress> probe_progress();

  // At quit: a running download stops at its next chunk, an unpacking
  // between two chunks of what it writes, keeping the archive for the next
  // start, so the command workers can be joined.
  void stop() { stopping_.store(true); }

  // The voice status reads these.
  [[nodiscard]] bool downloading() const override { return downloading_.load(); }
  [[nodiscard]] std::optional<voice_dictation::DownloadProgress> last_progress() const override;

 private:
  class Run;
  // The archive's size from the mirror, without its body; nothing when the
  // mirror does not say (or answers with an error).
  [[nodiscard]] std::optional<std::uint64_t> probe_archive_size();
  void emit_progress(const ModelDownloadProgress& progress, const platform::Channel* channel);
  [[nodiscard]] Status run_download(const platform::Channel& channel);
  [[nodiscard]] std::vector<platform::HttpHeader> identity_headers() const;

  ModelDownloadPorts ports_;
  std::atomic<bool> downloading_{false};
  std::atomic<bool> stopping_{false};
  ProgressSlot latest_;
};

}  // namespace velutrin::model_download

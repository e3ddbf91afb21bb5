#include "model_download/model_downloader.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>

#include "commands/page_events.h"
#include "common/log.h"
#include "model_download/download_response.h"
#include "platform/user_data_files.h"
#include "voice_dictation/model_files.h"

namespace velutrin::model_download {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kFailedEvent = "model_download_failed";
constexpr Millis kEmitInterval{100};

std::string last_system_error() { return std::generic_category().message(errno); }

}  // namespace

// One call of the download command: the progress it has shown, so that what
// the pages see never moves backwards (a restart keeps the bar where it
// was until the new bytes pass it).
class ModelDownloader::Run {
 public:
  Run(ModelDownloader& owner, const platform::Channel& channel) : owner_(owner), channel_(channel) {}

  void emit(std::uint64_t downloaded, std::uint64_t total, std::string_view stage_name, bool resumable) {
    const auto progress = ModelDownloadProgress::make(downloaded, total, stage_name, resumable);
    if (progress.stage != stage::complete && progress.percentage < shown_) return;
    shown_ = progress.percentage;
    owner_.emit_progress(progress, &channel_);
  }

 private:
  ModelDownloader& owner_;
  const platform::Channel& channel_;
  double shown_{-1};
};

ModelDownloader::ModelDownloader(ModelDownloadPorts ports) : ports_(std::move(ports)) {}

std::optional<voice_dictation::DownloadProgress> ModelDownloader::last_progress() const {
  const auto latest = latest_.latest();
  if (!latest) return std::nullopt;
  return voice_dictation::DownloadProgress{latest->downloaded, latest->total, latest->stage};
}

void ModelDownloader::emit_progress(const ModelDownloadProgress& progress, const platform::Channel* channel) {
  latest_.store(progress);
  const std::string json = progress.to_json();
  if (ports_.emit) ports_.emit(commands::events::voice_model_download_progress, json);
  if (channel != nullptr) channel->send(json);
}

std::vector<platform::HttpHeader> ModelDownloader::identity_headers() const {
  // Sizes and ranges count the archive's own bytes, never a compressed form.
  return {{"Accept-Encoding", "identity"}};
}

std::optional<std::uint64_t> ModelDownloader::probe_archive_size() {
  if (ports_.http == nullptr) return std::nullopt;
  // Only a successful answer describes the archive: an error page's length
  // is not the model's size.
  const auto success = [](int status) { return status >= 200 && status <= 299; };
  const auto positive = [](std::optional<std::uint64_t> size) {
    return size && *size > 0 ? size : std::nullopt;
  };
  platform::HttpRequest head;
  head.method = "HEAD";
  head.url = ports_.archive_url;
  head.headers = identity_headers();
  head.follow_redirects = true;
  auto answer = ports_.http->stream(head, {});
  if (!answer) return std::nullopt;
  if (success(answer->status)) {
    auto size = content_length_header(answer->headers);
    if (!size) size = answer->content_length;
    if (!size) {
      if (const auto range = clean_header(answer->headers, "Content-Range")) size = parse_unsatisfied_content_range(*range);
    }
    if (positive(size)) return size;
  }

  platform::HttpRequest first_byte;
  first_byte.url = ports_.archive_url;
  first_byte.headers = identity_headers();
  first_byte.range = platform::HttpByteRange{0, 0};
  first_byte.follow_redirects = true;
  std::optional<platform::HttpResponseHead> seen;
  platform::HttpStreamHandler handler;
  // The head is all the probe needs: the body is never read.
  handler.on_head = [&seen](const platform::HttpResponseHead& response) {
    seen = response;
    return false;
  };
  (void)ports_.http->stream(first_byte, handler);
  if (!seen || !success(seen->status)) return std::nullopt;
  std::optional<std::uint64_t> size;
  if (const auto range = clean_header(seen->headers, "Content-Range")) {
    if (const auto parsed = parse_content_range(*range)) size = parsed->total;
  }
  if (!size && seen->status != 206) size = content_length_header(seen->headers);
  if (!size && seen->status != 206) size = seen->content_length;
  return positive(size);
}

Result<ModelDownloadProgress> ModelDownloader::probe_progress() {
  if (auto made = platform::create_private_directories(voice_dictation::voice_model_dir(ports_.runtime_dir).parent_path());
      !made) {
    return fail("Failed to create models directory: " + made.error());
  }
  const std::uint64_t partial = voice_dictation::partial_download_size(ports_.runtime_dir);
  const auto total = probe_archive_size();
  if (!total) return fail("Voice model size is not available yet");
  const auto progress =
      ModelDownloadProgress::make(std::min(partial, *total), *total, stage::downloading, partial > 0);
  // The answer goes to the page that asked, and the voice status learns the
  // size. No progress event: the pages take one as a download under way and
  // would wait, their download button disabled, for one that never comes;
  // while a download does run, its own reports are the ones to show.
  if (!downloading_.load()) latest_.store(progress);
  return progress;
}

Status ModelDownloader::download(const platform::Channel& channel) {
  if (downloading_.exchange(true)) {
    if (ports_.track_event) ports_.track_event(kFailedEvent);
    return fail("Model download is already in progress");
  }
  // The last failure is stale once a new attempt runs: the pages would show
  // it beside the new download's progress.
  if (ports_.set_last_error) ports_.set_last_error(std::nullopt);
  Status result = [&] {
    // Whatever way the run ends, the download is no longer running: a mark
    // left set would answer every later try "already in progress".
    struct EndsTheRun {
      std::atomic<bool>& downloading;
      ~EndsTheRun() { downloading.store(false); }
    } const ends_the_run{downloading_};
    return run_download(channel);
  }();
  if (ports_.set_last_error) ports_.set_last_error(result ? std::nullopt : std::optional<std::string>(result.error()));
  if (!result) {
    if (ports_.track_event) ports_.track_event(kFailedEvent);
    return result;
  }
  if (ports_.preload_voice_model) ports_.preload_voice_model();
  return ok();
}

Status ModelDownloader::run_download(const platform::Channel& channel) {
  Run run(*this, channel);
  const fs::path& dir = ports_.runtime_dir;
  const fs::path model_dir = voice_dictation::voice_model_dir(dir);
  const fs::path partial = voice_dictation::partial_download_path(dir);
  const fs::path extracting = voice_dictation::extracting_dir(dir);
  std::error_code error;
  // The user's own data: on Linux only the user may open the models folder.
  if (auto made = platform::create_private_directories(model_dir.parent_path()); !made) {
    return fail("Failed to create models directory: " + made.error());
  }
  // A swap cut short by a crash left the old model aside: put it back first.
  restore_interrupted_replacement(model_dir);
  if (voice_dictation::is_voice_model_installed(dir)) {
    run.emit(100, 100, stage::complete, false);
    return ok();
  }
  fs::remove_all(extracting, error);

  const auto probe_total = probe_archive_size();
  bool restarted = false;
  std::uint64_t downloaded = 0;
  std::uint64_t expected = 0;
  for (;;) {
    const std::uint64_t existing = voice_dictation::partial_download_size(dir);
    if (probe_total) run.emit(existing, *probe_total, stage::downloading, existing > 0);

    platform::HttpRequest request;
    request.url = ports_.archive_url;
    request.headers = identity_headers();
    if (existing > 0) request.range = platform::HttpByteRange{existing, std::nullopt};
    request.follow_redirects = true;
    // The archive is large and the line may be slow: no total limit, but a
    // dead connection still ends.
    request.total_timeout = Millis{0};
    request.stall_timeout = ports_.stall_timeout;

    bool head_seen = false;
    std::optional<std::uint64_t> known_total;
    Result<DownloadPlan> plan = fail(std::string());
    std::optional<std::string> file_error;
    std::ofstream file;
    std::uint64_t count = 0;
    bool resumable = false;
    bool oversized = false;
    Millis last_emit{0};

    platform::HttpStreamHandler handler;
    handler.on_head = [&](const platform::HttpResponseHead& head) {
      head_seen = true;
      const auto content_range = clean_header(head.headers, "Content-Range");
      auto content_length = content_length_header(head.headers);
      if (!content_length) content_length = head.content_length;
      const auto range = content_range ? parse_content_range(*content_range) : std::nullopt;
      if (range) {
        known_total = probe_total ? *probe_total : range->total;
      } else if (probe_total) {
        known_total = probe_total;
      } else if (content_range) {
        known_total = parse_unsatisfied_content_range(*content_range);
      }
      if (known_total) run.emit(std::min(existing, *known_total), *known_total, stage::downloading, existing > 0);
      plan = classify_download_response(existing, head.status, content_range, content_length);
      if (!plan) return false;
      const auto with_known = [&](std::uint64_t size) { return known_total ? std::max(*known_total, size) : size; };
      switch (plan->kind) {
        case DownloadPlan::Kind::fresh:
          expected = with_known(plan->size);
          file.open(partial, std::ios::binary | std::ios::trunc);
          if (!file) file_error = "Failed to create download file: " + last_system_error();
          count = 0;
          resumable = false;
          break;
        case DownloadPlan::Kind::resume:
          expected = with_known(plan->size);
          file.open(partial, std::ios::binary | std::ios::app);
          if (!file) file_error = "Failed to open partial download: " + last_system_error();
          count = existing;
          resumable = true;
          break;
        case DownloadPlan::Kind::restart:
        case DownloadPlan::Kind::complete:
          // Decided by the head alone; the body is left unread.
          return false;
      }
      if (file_error) return false;
      run.emit(count, expected, stage::downloading, resumable);
      last_emit = ports_.clock.monotonic() - std::chrono::seconds(1);
      return true;
    };
    handler.on_body = [&](std::string_view chunk) {
      if (stopping_.load()) {
        file_error = "Failed to download model chunk: the program is quitting";
        return false;
      }
      // The archive is smaller than what it unpacks to: a mirror sending
      // more is broken or hostile, and must not fill the disk.
      if (chunk.size() > ports_.limits.max_unpacked_bytes - std::min(count, ports_.limits.max_unpacked_bytes)) {
        oversized = true;
        return false;
      }
      if (!file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
        file_error = "Failed to write model chunk: " + last_system_error();
        return false;
      }
      count += chunk.size();
      const Millis now = ports_.clock.monotonic();
      if (now - last_emit >= kEmitInterval) {
        run.emit(count, expected, stage::downloading, resumable);
        last_emit = now;
      }
      return true;
    };

    Result<platform::HttpResponseHead> answer =
        ports_.http != nullptr ? ports_.http->stream(request, handler) : fail(std::string("no HTTP client"));
    if (!head_seen) return fail("Failed to start download: " + (answer ? std::string("no answer") : answer.error()));
    if (!plan) return fail(plan.error());
    if (file_error) return fail(*file_error);
    if (oversized) {
      file.close();
      fs::remove(partial, error);
      return fail("Failed to download model chunk: the archive is larger than the " +
                  std::to_string(ports_.limits.max_unpacked_bytes) + " bytes a model may have");
    }

    if (plan->kind == DownloadPlan::Kind::restart) {
      fs::remove(partial, error);
      if (probe_total) run.emit(0, *probe_total, stage::downloading, false);
      if (restarted) return fail("Failed to restart voice model download");
      restarted = true;
      continue;
    }
    if (plan->kind == DownloadPlan::Kind::complete) {
      expected = known_total ? std::max(*known_total, existing) : existing;
      run.emit(existing, expected, stage::downloading, true);
      downloaded = existing;
      break;
    }
    if (!answer) return fail("Failed to download model chunk: " + answer.error());
    if (!file.flush()) return fail("Failed to flush model file: " + last_system_error());
    file.close();
    run.emit(count, expected, stage::downloading, resumable);
    downloaded = count;
    break;
  }

  if (downloaded < expected) {
    return fail("Voice model download ended early: " + std::to_string(downloaded) + " of " +
                std::to_string(expected) + " bytes");
  }
  const std::uint64_t unpack_total = downloaded == 0 ? 1 : downloaded;
  run.emit(0, unpack_total, stage::extracting, restarted);
  const auto quitting = [this] { return stopping_.load(); };
  if (const auto failed = extract_voice_model_archive(partial, extracting, model_dir, ports_.limits, quitting)) {
    if (failed->archive_fault) {
      // These bytes can never install: fetch them afresh next time instead
      // of failing on them again and again.
      fs::remove(partial, error);
      fs::remove_all(extracting, error);
    }
    return fail(failed->text);
  }
  fs::remove(partial, error);
  run.emit(unpack_total, unpack_total, stage::complete, restarted);

  if (ports_.enable_voice_after_download) {
    if (const auto enabled = ports_.enable_voice_after_download(); !enabled) {
      log_line("failed to enable voice after model download: " + enabled.error());
    }
  }
  if (ports_.hide_voice_prompt) ports_.hide_voice_prompt();
  if (ports_.show_voice_install_notice) {
    if (const auto shown = ports_.show_voice_install_notice(); !shown) {
      log_line("failed to show voice install notice: " + shown.error());
    }
  }
  if (ports_.emit) ports_.emit(commands::events::voice_model_download_complete, "\"velutrin-model-v3\"");
  return ok();
}

}  // namespace velutrin::model_download

// One progress report of the speech model download, as the pages receive it
// (event and channel), and the slot that keeps the latest one for the voice
// status.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velutrin::model_download {

namespace stage {
inline constexpr std::string_view downloading = "downloading";
inline constexpr std::string_view extracting = "extracting";
inline constexpr std::string_view complete = "complete";
}  // namespace stage

struct ModelDownloadProgress {
  std::uint64_t downloaded{0};
  std::uint64_t total{0};
  double percentage{0};
  std::string stage;
  // Downloading: the bytes continue a partial file of an earlier run.
  // Extracting and complete: this run had to start again from zero.
  bool resumable{false};
  bool indeterminate{false};

  // Fills in the percentage and the indeterminate mark: downloading tops
  // out at 95, unpacking shows 95 to 100, completion 100.
  [[nodiscard]] static ModelDownloadProgress make(std::uint64_t downloaded, std::uint64_t total,
                                                  std::string_view stage, bool resumable);
  // The JSON object the pages read, keys in this order.
  [[nodiscard]] std::string to_json() const;

  friend bool operator==(const ModelDownloadProgress&, const ModelDownloadProgress&) = default;
};

// The latest report of either command; empty until the first.
class ProgressSlot {
 public:
  void store(const ModelDownloadProgress& progress) {
    const std::lock_guard lock(mutex_);
    latest_ = progress;
  }
  [[nodiscard]] std::optional<ModelDownloadProgress> latest() const {
    const std::lock_guard lock(mutex_);
    return latest_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<ModelDownloadProgress> latest_;
};

}  // namespace velutrin::model_download

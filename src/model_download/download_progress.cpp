#include "model_download/download_progress.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace velutrin::model_download {
namespace {

// Without a known size the bar still moves, as if the archive were this big.
constexpr double kAssumedArchiveBytes = 500'000'000.0;

double percentage_of(std::uint64_t downloaded, std::uint64_t total, std::string_view stage_name) {
  const auto d = static_cast<double>(downloaded);
  const auto t = static_cast<double>(total);
  if (stage_name == stage::complete) return 100.0;
  if (stage_name == stage::extracting) return total == 0 ? 95.0 : std::min(95.0 + 5.0 * d / t, 100.0);
  if (total > 0) return std::min(95.0 * d / t, 95.0);
  if (downloaded > 0) return std::min(95.0 * d / kAssumedArchiveBytes, 95.0);
  return 0.0;
}

}  // namespace

ModelDownloadProgress ModelDownloadProgress::make(std::uint64_t downloaded, std::uint64_t total,
                                                  std::string_view stage_name, bool resumable) {
  ModelDownloadProgress progress;
  progress.downloaded = downloaded;
  progress.total = total;
  progress.percentage = percentage_of(downloaded, total, stage_name);
  progress.stage = std::string(stage_name);
  progress.resumable = resumable;
  progress.indeterminate = stage_name == stage::downloading && total == 0;
  return progress;
}

std::string ModelDownloadProgress::to_json() const {
  nlohmann::ordered_json json;
  json["downloaded"] = downloaded;
  json["total"] = total;
  json["percentage"] = percentage;
  json["stage"] = stage;
  json["resumable"] = resumable;
  json["indeterminate"] = indeterminate;
  return json.dump();
}

}  // namespace velutrin::model_download

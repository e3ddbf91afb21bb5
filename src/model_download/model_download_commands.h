// The pages' commands of the model download: the download itself, with its
// progress channel, and the probe of how far an interrupted one had come.
#pragma once

#include "commands/dispatcher.h"
#include "model_download/model_downloader.h"

namespace velutrin::model_download {

// download_parakeet_model, probe_parakeet_model_download_progress.
[[nodiscard]] Status register_model_download_commands(commands::Dispatcher& dispatcher, ModelDownloader& downloader);

}  // namespace velutrin::model_download

// The speech model's download mirror for the browser tests: a TLS peer on
// 127.0.0.1 under the mirror's production host name, serving an archive of
// the generated test model (padded, so that the download has a size worth a
// progress bar), and the HTTP client that reaches it. The tests' commands set
// how the mirror answers (the archive, a 404, an archive cut short, or a
// held answer) and read what the download left in the data folder.
#pragma once

#include <filesystem>
#include <memory>

#include "commands/dispatcher.h"
#include "common/result.h"
#include "platform/http.h"

namespace velutrin::testing {

class ModelMirrorBackEnd {
 public:
  // Builds the archive from the model files in `speech_model`; the download
  // installs into the runtime folder `runtime_folder`.
  static Result<std::unique_ptr<ModelMirrorBackEnd>> start(const std::filesystem::path& speech_model,
                                                           const std::filesystem::path& runtime_folder);
  ~ModelMirrorBackEnd();
  ModelMirrorBackEnd(const ModelMirrorBackEnd&) = delete;
  ModelMirrorBackEnd& operator=(const ModelMirrorBackEnd&) = delete;

  // The client the model download uses: the mirror's host name leads here.
  [[nodiscard]] platform::HttpClient& http();

  // `e2e_mirror_answer` (mode: "archive", "missing", "cut", "held"),
  // `e2e_mirror_release` and `e2e_model_files`.
  [[nodiscard]] Status add_commands(commands::Dispatcher& dispatcher);

 private:
  struct Parts;
  explicit ModelMirrorBackEnd(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace velutrin::testing

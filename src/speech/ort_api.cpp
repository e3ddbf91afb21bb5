#include "speech/ort_api.h"

#include <mutex>
#include <string>

#include "speech/speech_log.h"

namespace velutrin::speech {
namespace {

// The runtime reports its own warnings and errors through the engine's
// levelled log, so they stay silent unless diagnostics are switched on.
void ORT_API_CALL forward_runtime_log(void* /*param*/, OrtLoggingLevel severity, const char* category,
                                      const char* /*logid*/, const char* /*code_location*/, const char* message) {
  LogLevel level = LogLevel::trace;
  switch (severity) {
    case ORT_LOGGING_LEVEL_FATAL:
    case ORT_LOGGING_LEVEL_ERROR: level = LogLevel::error; break;
    case ORT_LOGGING_LEVEL_WARNING: level = LogLevel::warning; break;
    case ORT_LOGGING_LEVEL_INFO: level = LogLevel::debug; break;
    case ORT_LOGGING_LEVEL_VERBOSE: level = LogLevel::trace; break;
  }
  if (!log_enabled(level)) return;
  std::string text = "onnxruntime";
  if (category != nullptr && *category != '\0') {
    text += " [";
    text += category;
    text += "]";
  }
  text += ": ";
  text += message != nullptr ? message : "";
  log_at(level, text);
}

struct Runtime {
  const OrtApi* api = nullptr;
  OrtEnv* environment = nullptr;
  OrtMemoryInfo* cpu_memory = nullptr;
  std::string failure;
};

// Built once and deliberately never torn down: sessions owned by objects
// that outlive static destruction must still find their environment.
const Runtime& runtime() {
  static const Runtime* instance = [] {
    auto* built = new Runtime;  // NOLINT: lives until the process ends
    const OrtApiBase* base = OrtGetApiBase();
    built->api = base != nullptr ? base->GetApi(kOrtApiVersion) : nullptr;
    if (built->api == nullptr) {
      built->failure = "ONNX Runtime does not provide API version " + std::to_string(kOrtApiVersion) +
                       " (installed runtime: " + (base != nullptr ? base->GetVersionString() : "unknown") + ")";
      return built;
    }
    const OrtApi& api = *built->api;
    if (auto status = take_status(api, api.CreateEnvWithCustomLogger(forward_runtime_log, nullptr,
                                                                      ORT_LOGGING_LEVEL_WARNING, "velutrin",
                                                                      &built->environment));
        !status) {
      built->failure = status.error();
      return built;
    }
    if (auto status =
            take_status(api, api.CreateCpuMemoryInfo(OrtDeviceAllocator, OrtMemTypeDefault, &built->cpu_memory));
        !status) {
      built->failure = status.error();
    }
    return built;
  }();
  return *instance;
}

}  // namespace

Status take_status(const OrtApi& api, OrtStatus* status) {
  if (status == nullptr) return ok();
  const char* message = api.GetErrorMessage(status);
  std::string text = message != nullptr && *message != '\0' ? message : "ONNX Runtime reported an error";
  api.ReleaseStatus(status);
  return fail(std::move(text));
}

Result<const OrtApi*> ort_api() {
  const Runtime& rt = runtime();
  if (rt.api == nullptr) return fail(rt.failure);
  return rt.api;
}

Result<OrtEnv*> ort_environment() {
  const Runtime& rt = runtime();
  if (rt.environment == nullptr) return fail(rt.failure);
  return rt.environment;
}

Result<const OrtMemoryInfo*> ort_cpu_memory() {
  const Runtime& rt = runtime();
  if (rt.cpu_memory == nullptr) return fail(rt.failure);
  return rt.cpu_memory;
}

}  // namespace velutrin::speech

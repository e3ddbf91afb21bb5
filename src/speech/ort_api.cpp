#include "speech/ort_api.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/program_library.h"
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

// What the user can do about a runtime that will not load. On Windows the
// runtime's library needs the Visual C++ runtime, which Windows does not
// ship; the library itself ships with the program, so without it the
// program's files are incomplete.
std::string runtime_missing_hint(platform::LibraryLoadError::Kind kind) {
#ifdef _WIN32
  switch (kind) {
    case platform::LibraryLoadError::Kind::dependency_missing:
      return ". Dictation needs the Microsoft Visual C++ Redistributable for Visual Studio 2015-2022 (x64), from "
             "https://aka.ms/vs/17/release/vc_redist.x64.exe";
    case platform::LibraryLoadError::Kind::library_missing:
      return std::string(". ") + VELUTRIN_ONNXRUNTIME_LIBRARY +
             " is missing from Velutrin's folder; install Velutrin again to restore it";
    case platform::LibraryLoadError::Kind::other: break;
  }
#else
  (void)kind;
#endif
  return {};
}

struct Runtime {
  std::unique_ptr<platform::ProgramLibrary> library;
  const OrtApi* api = nullptr;
  OrtEnv* environment = nullptr;
  OrtMemoryInfo* cpu_memory = nullptr;
  std::string failure;
};

// The function table, the environment and the CPU memory description from a
// loaded library; what fails is noted in `failure`.
void open_runtime(Runtime& built) {
  using GetApiBase = const OrtApiBase*(ORT_API_CALL*)();
  const auto get_api_base = reinterpret_cast<GetApiBase>(built.library->symbol("OrtGetApiBase"));
  if (get_api_base == nullptr) {
    built.failure = std::string("ONNX Runtime is not available (") + VELUTRIN_ONNXRUNTIME_LIBRARY +
                    " exports no OrtGetApiBase)";
    return;
  }
  const OrtApiBase* base = get_api_base();
  built.api = base != nullptr ? base->GetApi(kOrtApiVersion) : nullptr;
  if (built.api == nullptr) {
    built.failure = "ONNX Runtime does not provide API version " + std::to_string(kOrtApiVersion) +
                    " (installed runtime: " + (base != nullptr ? base->GetVersionString() : "unknown") + ")";
    return;
  }
  const OrtApi& api = *built.api;
  if (auto status = take_status(api, api.CreateEnvWithCustomLogger(forward_runtime_log, nullptr,
                                                                    ORT_LOGGING_LEVEL_WARNING, "velutrin",
                                                                    &built.environment));
      !status) {
    built.failure = status.error();
    return;
  }
  if (auto status =
          take_status(api, api.CreateCpuMemoryInfo(OrtDeviceAllocator, OrtMemTypeDefault, &built.cpu_memory));
      !status) {
    built.failure = status.error();
  }
}

// Built on the first use of speech and deliberately never torn down:
// sessions owned by objects that outlive static destruction must still find
// their environment. The library is loaded here and not at start, so that
// without it (or without what it needs) everything but speech still works;
// a library that did not load is tried again at the next use, after the user
// may have installed what was missing.
Result<const Runtime*> runtime() {
  static std::atomic<const Runtime*> ready{nullptr};
  static std::mutex building;
  if (const Runtime* built = ready.load(std::memory_order_acquire)) return built;
  const std::lock_guard lock(building);
  if (const Runtime* built = ready.load(std::memory_order_relaxed)) return built;
  auto library = platform::load_program_library(VELUTRIN_ONNXRUNTIME_LIBRARY);
  if (!library) {
    return fail("ONNX Runtime is not available (" + library.error().text + ")" +
                runtime_missing_hint(library.error().kind));
  }
  auto* built = new Runtime;  // NOLINT: lives until the process ends
  built->library = std::move(*library);
  open_runtime(*built);
  ready.store(built, std::memory_order_release);
  return built;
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
  const auto rt = runtime();
  if (!rt) return fail(rt.error());
  if ((*rt)->api == nullptr) return fail((*rt)->failure);
  return (*rt)->api;
}

Result<OrtEnv*> ort_environment() {
  const auto rt = runtime();
  if (!rt) return fail(rt.error());
  if ((*rt)->environment == nullptr) return fail((*rt)->failure);
  return (*rt)->environment;
}

Result<const OrtMemoryInfo*> ort_cpu_memory() {
  const auto rt = runtime();
  if (!rt) return fail(rt.error());
  if ((*rt)->cpu_memory == nullptr) return fail((*rt)->failure);
  return (*rt)->cpu_memory;
}

}  // namespace velutrin::speech

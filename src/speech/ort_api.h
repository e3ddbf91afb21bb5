// Access to the ONNX Runtime function table and the process-wide runtime
// environment. Private to the speech engine: only its .cpp files include it.
#pragma once

#include <onnxruntime_c_api.h>

#include "common/result.h"

namespace velutrin::speech {

// The table version this program is written against. It is asked for
// explicitly: the headers may be newer than the runtime, and a runtime answers
// a request for a newer table with nothing.
inline constexpr std::uint32_t kOrtApiVersion = 24;

// The function table, or why the runtime cannot give it.
[[nodiscard]] Result<const OrtApi*> ort_api();

// The one environment of the process, created by the first caller (several
// first callers at once still make one) and kept until the process ends.
[[nodiscard]] Result<OrtEnv*> ort_environment();

// Describes CPU memory for tensors over the engine's own buffers.
[[nodiscard]] Result<const OrtMemoryInfo*> ort_cpu_memory();

// Turns a status into a Result and releases it.
[[nodiscard]] Status take_status(const OrtApi& api, OrtStatus* status);

}  // namespace velutrin::speech

// Owning wrappers over the ONNX Runtime C API: inference sessions with the
// declared inputs and outputs of their graph, and tensor values. The runtime's
// own types stay behind forward declarations; only onnx_session.cpp and
// ort_api.cpp see the C API header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

struct OrtSession;
struct OrtValue;

namespace velutrin::speech {

// Element types by their ONNX numbers (the runtime uses the same values).
enum class ElementType : std::int32_t {
  undefined = 0, float32 = 1, uint8 = 2, int8 = 3, uint16 = 4, int16 = 5, int32 = 6, int64 = 7,
  string = 8, boolean = 9, float16 = 10, float64 = 11, uint32 = 12, uint64 = 13,
};

[[nodiscard]] std::string element_type_name(ElementType type);

// A declared input or output of a graph.
struct ValueInfo {
  std::string name;
  bool is_tensor = false;
  std::string kind;  // "tensor", "sequence", "map", ... (what the value is when not a tensor)
  ElementType element_type = ElementType::undefined;
  std::vector<std::int64_t> shape;             // -1 for a dynamic dimension
  std::vector<std::string> dimension_names;    // symbolic names, "" where none

  // A readable type for log lines: "tensor(float32)[1, N]".
  [[nodiscard]] std::string description() const;
};

// The shape of a tensor value, kept inline so that reading one allocates
// nothing; the engine's tensors have at most kMaxRank axes.
struct TensorShape {
  static constexpr std::size_t kMaxRank = 8;
  std::array<std::int64_t, kMaxRank> dims{};
  std::size_t rank = 0;

  [[nodiscard]] std::span<const std::int64_t> view() const { return {dims.data(), rank}; }
  [[nodiscard]] std::size_t element_count() const;
};

template <class T>
struct TensorView {
  TensorShape shape;
  std::span<const T> data;
};

// One runtime value, released when it goes away.
class TensorValue {
 public:
  TensorValue() = default;
  explicit TensorValue(OrtValue* value) : value_(value) {}

  // A tensor over memory the caller keeps alive (and unmoved) for as long as
  // the value is used; nothing is copied.
  [[nodiscard]] static Result<TensorValue> over(std::span<float> data, std::span<const std::int64_t> shape);
  [[nodiscard]] static Result<TensorValue> over(std::span<std::int64_t> data, std::span<const std::int64_t> shape);
  [[nodiscard]] static Result<TensorValue> over(std::span<std::int32_t> data, std::span<const std::int64_t> shape);

  [[nodiscard]] OrtValue* get() const { return value_.get(); }
  [[nodiscard]] bool empty() const { return !value_; }

  // The element type and shape; fails for a value that is not a tensor.
  [[nodiscard]] Result<ElementType> element_type() const;
  [[nodiscard]] Result<TensorShape> shape() const;

  // The data, after checking that the elements are of that type. `what`
  // names the value in the error text.
  [[nodiscard]] Result<TensorView<float>> floats(std::string_view what) const;
  [[nodiscard]] Result<TensorView<std::int64_t>> int64s(std::string_view what) const;

  void reset() { value_.reset(); }

 private:
  struct Release {
    void operator()(OrtValue* value) const;
  };
  template <class T>
  [[nodiscard]] Result<TensorView<T>> view_as(ElementType expected, std::string_view what) const;

  std::unique_ptr<OrtValue, Release> value_;
};

// Told when each graph run of a session starts and when it ends, on the
// running thread; lets a benchmark split a transcription's time between the
// runtime and the engine without the engine reading a clock.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  virtual void run_started() = 0;
  virtual void run_finished() = 0;
};

// A graph loaded into the runtime, with its declared inputs and outputs in
// the graph's order. Running it does not change it; several threads may run
// one session at once.
class InferenceSession {
 public:
  static constexpr std::size_t kMaxOutputs = 8;

  // Builds the session with the engine's options (optimisation level 3,
  // parallel execution, CPU provider without its memory arena). A missing
  // file fails before the runtime is asked.
  [[nodiscard]] static Result<InferenceSession> create(const std::filesystem::path& file);

  [[nodiscard]] const std::vector<ValueInfo>& inputs() const { return inputs_; }
  [[nodiscard]] const std::vector<ValueInfo>& outputs() const { return outputs_; }
  [[nodiscard]] const ValueInfo* find_input(std::string_view name) const;
  [[nodiscard]] const ValueInfo* find_output(std::string_view name) const;

  // `observer` (kept, not owned; null for none) hears of every later run.
  void observe_runs(RunObserver* observer) { observer_ = observer; }

  // Runs the graph once. `outputs` receives one value per name of
  // `output_names` (at most kMaxOutputs); on failure they stay empty.
  Status run(std::span<const char* const> input_names, std::span<const OrtValue* const> inputs,
             std::span<const char* const> output_names, std::span<TensorValue> outputs) const;

 private:
  struct Release {
    void operator()(OrtSession* session) const;
  };

  std::unique_ptr<OrtSession, Release> session_;
  std::vector<ValueInfo> inputs_;
  std::vector<ValueInfo> outputs_;
  RunObserver* observer_ = nullptr;
};

// A path as UTF-8 text, for messages.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

}  // namespace velutrin::speech

#include "speech/onnx_session.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/user_data_files.h"
#include "speech/ort_api.h"

#include <onnxruntime_session_options_config_keys.h>

namespace velutrin::speech {
namespace {


struct SessionOptions {
  const OrtApi& api;
  OrtSessionOptions* handle = nullptr;
  ~SessionOptions() {
    if (handle != nullptr) api.ReleaseSessionOptions(handle);
  }
};

struct TypeInfo {
  const OrtApi& api;
  OrtTypeInfo* handle = nullptr;
  ~TypeInfo() {
    if (handle != nullptr) api.ReleaseTypeInfo(handle);
  }
};

std::string onnx_type_name(ONNXType type) {
  switch (type) {
    case ONNX_TYPE_TENSOR: return "tensor";
    case ONNX_TYPE_SEQUENCE: return "sequence";
    case ONNX_TYPE_MAP: return "map";
    case ONNX_TYPE_OPAQUE: return "opaque";
    case ONNX_TYPE_SPARSETENSOR: return "sparse tensor";
    case ONNX_TYPE_OPTIONAL: return "optional";
    case ONNX_TYPE_UNKNOWN: break;
  }
  return "unknown";
}

Result<ValueInfo> describe(const OrtApi& api, const char* name, const OrtTypeInfo* type_info) {
  ValueInfo info;
  info.name = name;
  ONNXType onnx_type = ONNX_TYPE_UNKNOWN;
  if (auto status = take_status(api, api.GetOnnxTypeFromTypeInfo(type_info, &onnx_type)); !status) {
    return fail(status.error());
  }
  info.kind = onnx_type_name(onnx_type);
  const OrtTensorTypeAndShapeInfo* tensor = nullptr;
  if (auto status = take_status(api, api.CastTypeInfoToTensorInfo(type_info, &tensor)); !status) {
    return fail(status.error());
  }
  if (tensor == nullptr || onnx_type != ONNX_TYPE_TENSOR) return info;  // owned by type_info
  info.is_tensor = true;
  ONNXTensorElementDataType element = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  std::size_t rank = 0;
  if (auto status = take_status(api, api.GetTensorElementType(tensor, &element)); !status) return fail(status.error());
  if (auto status = take_status(api, api.GetDimensionsCount(tensor, &rank)); !status) return fail(status.error());
  info.element_type = static_cast<ElementType>(element);
  info.shape.resize(rank);
  std::vector<const char*> symbolic(rank, nullptr);
  if (auto status = take_status(api, api.GetDimensions(tensor, info.shape.data(), rank)); !status) {
    return fail(status.error());
  }
  if (auto status = take_status(api, api.GetSymbolicDimensions(tensor, symbolic.data(), rank)); !status) {
    return fail(status.error());
  }
  info.dimension_names.reserve(rank);
  for (const char* dimension : symbolic) info.dimension_names.emplace_back(dimension != nullptr ? dimension : "");
  return info;
}

using TypeInfoGetter = OrtStatus*(ORT_API_CALL*)(const OrtSession*, size_t, OrtTypeInfo**);
using NameGetter = OrtStatus*(ORT_API_CALL*)(const OrtSession*, size_t, OrtAllocator*, char**);
using CountGetter = OrtStatus*(ORT_API_CALL*)(const OrtSession*, size_t*);

Result<std::vector<ValueInfo>> declared_values(const OrtApi& api, const OrtSession* session, CountGetter count_of,
                                               NameGetter name_of, TypeInfoGetter type_of) {
  OrtAllocator* allocator = nullptr;
  if (auto status = take_status(api, api.GetAllocatorWithDefaultOptions(&allocator)); !status) {
    return fail(status.error());
  }
  std::size_t count = 0;
  if (auto status = take_status(api, count_of(session, &count)); !status) return fail(status.error());
  std::vector<ValueInfo> values;
  values.reserve(count);
  for (std::size_t index = 0; index < count; ++index) {
    char* raw_name = nullptr;
    if (auto status = take_status(api, name_of(session, index, allocator, &raw_name)); !status) {
      return fail(status.error());
    }
    const std::string name = raw_name != nullptr ? raw_name : "";
    if (raw_name != nullptr) {
      if (auto status = take_status(api, api.AllocatorFree(allocator, raw_name)); !status) return fail(status.error());
    }
    TypeInfo type_info{api};
    if (auto status = take_status(api, type_of(session, index, &type_info.handle)); !status) {
      return fail(status.error());
    }
    auto described = describe(api, name.c_str(), type_info.handle);
    if (!described) return fail(described.error());
    values.push_back(std::move(*described));
  }
  return values;
}

Result<TensorValue> tensor_over(void* data, std::size_t bytes, std::span<const std::int64_t> shape,
                                ONNXTensorElementDataType type) {
  auto api = ort_api();
  if (!api) return fail(api.error());
  auto memory = ort_cpu_memory();
  if (!memory) return fail(memory.error());
  OrtValue* value = nullptr;
  if (auto status = take_status(**api, (*api)->CreateTensorWithDataAsOrtValue(*memory, data, bytes, shape.data(),
                                                                              shape.size(), type, &value));
      !status) {
    return fail(status.error());
  }
  return TensorValue(value);
}

// The element type and dimensions of a tensor value, read in place: the
// copying getter allocates, and a decoding step reads three outputs.
struct TensorLayout {
  ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  std::span<const std::int64_t> dims;
};

Result<TensorLayout> tensor_layout(const OrtApi& api, const OrtValue* value) {
  TensorLayout layout;
  const std::int64_t* dims = nullptr;
  std::size_t rank = 0;
  if (auto status = take_status(api, api.GetTensorElementTypeAndShapeDataReference(value, &layout.type, &dims, &rank));
      !status) {
    return fail(status.error());
  }
  layout.dims = std::span<const std::int64_t>(dims, rank);
  return layout;
}

// A tensor's dimensions as the engine keeps them: at most TensorShape::kMaxRank
// axes, none negative.
Result<TensorShape> shape_from(std::span<const std::int64_t> dims) {
  TensorShape shape;
  if (dims.size() > TensorShape::kMaxRank) {
    return fail("tensor of rank " + std::to_string(dims.size()) + " is beyond the supported rank " +
                std::to_string(TensorShape::kMaxRank));
  }
  shape.rank = dims.size();
  for (std::size_t axis = 0; axis < shape.rank; ++axis) {
    if (dims[axis] < 0) return fail("tensor with a negative dimension");
    shape.dims[axis] = dims[axis];
  }
  return shape;
}

}  // namespace

std::string element_type_name(ElementType type) {
  switch (type) {
    case ElementType::float32: return "float32";
    case ElementType::uint8: return "uint8";
    case ElementType::int8: return "int8";
    case ElementType::uint16: return "uint16";
    case ElementType::int16: return "int16";
    case ElementType::int32: return "int32";
    case ElementType::int64: return "int64";
    case ElementType::string: return "string";
    case ElementType::boolean: return "bool";
    case ElementType::float16: return "float16";
    case ElementType::float64: return "float64";
    case ElementType::uint32: return "uint32";
    case ElementType::uint64: return "uint64";
    case ElementType::undefined: break;
  }
  return "element type " + std::to_string(static_cast<std::int32_t>(type));
}

std::string ValueInfo::description() const {
  if (!is_tensor) return kind;
  std::string text = "tensor(" + element_type_name(element_type) + ")[";
  for (std::size_t axis = 0; axis < shape.size(); ++axis) {
    if (axis > 0) text += ", ";
    const bool dynamic = shape[axis] < 0;
    const bool named = axis < dimension_names.size() && !dimension_names[axis].empty();
    if (named) {
      text += dimension_names[axis];
    } else if (dynamic) {
      text += "?";
    } else {
      text += std::to_string(shape[axis]);
    }
  }
  return text + "]";
}

std::size_t TensorShape::element_count() const {
  std::size_t count = 1;
  for (std::size_t axis = 0; axis < rank; ++axis) count *= static_cast<std::size_t>(std::max<std::int64_t>(dims[axis], 0));
  return count;
}

void TensorValue::Release::operator()(OrtValue* value) const {
  if (auto api = ort_api()) (*api)->ReleaseValue(value);
}

Result<TensorValue> TensorValue::over(std::span<float> data, std::span<const std::int64_t> shape) {
  return tensor_over(data.data(), data.size_bytes(), shape, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
}

Result<TensorValue> TensorValue::over(std::span<std::int64_t> data, std::span<const std::int64_t> shape) {
  return tensor_over(data.data(), data.size_bytes(), shape, ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64);
}

Result<TensorValue> TensorValue::over(std::span<std::int32_t> data, std::span<const std::int64_t> shape) {
  return tensor_over(data.data(), data.size_bytes(), shape, ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32);
}

Result<ElementType> TensorValue::element_type() const {
  auto api = ort_api();
  if (!api) return fail(api.error());
  int is_tensor = 0;
  if (auto status = take_status(**api, (*api)->IsTensor(value_.get(), &is_tensor)); !status) {
    return fail(status.error());
  }
  if (is_tensor == 0) return fail("the value is not a tensor");
  auto layout = tensor_layout(**api, value_.get());
  if (!layout) return fail(layout.error());
  return static_cast<ElementType>(layout->type);
}

Result<TensorShape> TensorValue::shape() const {
  auto api = ort_api();
  if (!api) return fail(api.error());
  auto layout = tensor_layout(**api, value_.get());
  if (!layout) return fail(layout.error());
  return shape_from(layout->dims);
}

template <class T>
Result<TensorView<T>> TensorValue::view_as(ElementType expected, std::string_view what) const {
  if (value_ == nullptr) return fail(std::string(what) + " holds no value");
  auto type = element_type();
  if (!type) return fail(std::string(what) + ": " + type.error());
  // The runtime hands out data without looking at its type, so the type is
  // checked here before a byte is read.
  if (*type != expected) {
    return fail("Unexpected element type of " + std::string(what) + ": " + element_type_name(*type) + " (expected " +
                element_type_name(expected) + ")");
  }
  auto shape_of = shape();
  if (!shape_of) return fail(std::string(what) + ": " + shape_of.error());
  auto api = ort_api();
  if (!api) return fail(api.error());
  void* data = nullptr;
  if (auto status = take_status(**api, (*api)->GetTensorMutableData(value_.get(), &data)); !status) {
    return fail(status.error());
  }
  const std::size_t count = shape_of->element_count();
  if (data == nullptr && count > 0) return fail(std::string(what) + " has no data");
  return TensorView<T>{*shape_of, std::span<const T>(static_cast<const T*>(data), count)};
}

Result<TensorView<float>> TensorValue::floats(std::string_view what) const {
  return view_as<float>(ElementType::float32, what);
}

Result<TensorView<std::int64_t>> TensorValue::int64s(std::string_view what) const {
  return view_as<std::int64_t>(ElementType::int64, what);
}

void InferenceSession::Release::operator()(OrtSession* session) const {
  if (auto api = ort_api()) (*api)->ReleaseSession(session);
}

Result<InferenceSession> InferenceSession::create(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return fail("Model file not found: " + path_text(file));
  // The runtime opens the file by name and would wait forever on a FIFO
  // planted there; only a regular file is handed to it.
  if (auto regular = platform::require_regular_file(file); !regular) return fail("Model file unusable: " + regular.error());
  auto api_result = ort_api();
  if (!api_result) return fail(api_result.error());
  const OrtApi& api = **api_result;
  auto environment = ort_environment();
  if (!environment) return fail(environment.error());

  SessionOptions options{api};
  if (auto s = take_status(api, api.CreateSessionOptions(&options.handle)); !s) return fail(s.error());
  // The CPU provider is the runtime's default one; nothing else is appended.
  if (auto s = take_status(api, api.SetSessionGraphOptimizationLevel(options.handle, ORT_ENABLE_LAYOUT)); !s) {
    return fail(s.error());
  }
  if (auto s = take_status(api, api.SetSessionExecutionMode(options.handle, ORT_PARALLEL)); !s) return fail(s.error());
  if (auto s = take_status(api, api.DisableCpuMemArena(options.handle)); !s) return fail(s.error());
  // Idle pool threads wait instead of spinning. Each session has an intra-op
  // and (in parallel mode) an inter-op pool as wide as the machine; spinning
  // between the short joint runs keeps more threads busy than there are
  // cores, and the one with the work waits for a core. Measured on 8 cores:
  // a 5 s utterance in about 25 ms instead of 300 ms, at a third of the CPU.
  for (const char* key : {kOrtSessionOptionsConfigAllowIntraOpSpinning, kOrtSessionOptionsConfigAllowInterOpSpinning}) {
    if (auto s = take_status(api, api.AddSessionConfigEntry(options.handle, key, "0")); !s) return fail(s.error());
  }

  InferenceSession session;
  OrtSession* raw = nullptr;
  if (auto s = take_status(api, api.CreateSession(*environment, file.c_str(), options.handle, &raw)); !s) {
    return fail(s.error());
  }
  session.session_.reset(raw);
  auto inputs = declared_values(api, raw, api.SessionGetInputCount, api.SessionGetInputName,
                                api.SessionGetInputTypeInfo);
  if (!inputs) return fail(inputs.error());
  auto outputs = declared_values(api, raw, api.SessionGetOutputCount, api.SessionGetOutputName,
                                 api.SessionGetOutputTypeInfo);
  if (!outputs) return fail(outputs.error());
  session.inputs_ = std::move(*inputs);
  session.outputs_ = std::move(*outputs);
  return session;
}

const ValueInfo* InferenceSession::find_input(std::string_view name) const {
  const auto found = std::ranges::find(inputs_, name, &ValueInfo::name);
  return found != inputs_.end() ? &*found : nullptr;
}

const ValueInfo* InferenceSession::find_output(std::string_view name) const {
  const auto found = std::ranges::find(outputs_, name, &ValueInfo::name);
  return found != outputs_.end() ? &*found : nullptr;
}

Status InferenceSession::run(std::span<const char* const> input_names, std::span<const OrtValue* const> inputs,
                             std::span<const char* const> output_names, std::span<TensorValue> outputs) const {
  if (output_names.size() != outputs.size() || output_names.size() > kMaxOutputs ||
      input_names.size() != inputs.size()) {
    return fail("inconsistent graph run request");
  }
  auto api = ort_api();
  if (!api) return fail(api.error());
  std::array<OrtValue*, kMaxOutputs> raw{};
  if (observer_ != nullptr) observer_->run_started();
  auto status = take_status(**api, (*api)->Run(session_.get(), nullptr, input_names.data(), inputs.data(),
                                               inputs.size(), output_names.data(), output_names.size(), raw.data()));
  if (observer_ != nullptr) observer_->run_finished();
  if (!status) return status;
  for (std::size_t index = 0; index < outputs.size(); ++index) outputs[index] = TensorValue(raw[index]);
  return ok();
}

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

}  // namespace velutrin::speech

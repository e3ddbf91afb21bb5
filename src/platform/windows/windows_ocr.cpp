// Text recognition on Windows.Media.Ocr, through the Windows SDK's WinRT
// interfaces (cmake/make_winrt_headers.sh makes the SDK headers fit MinGW).
// Every call works on objects of its own in the multi-threaded apartment and
// waits for each asynchronous system operation in turn.
#include <windows.h>
#include <roapi.h>
#include <winstring.h>
#include <wrl/client.h>

#include <windows.graphics.imaging.h>
#include <windows.media.ocr.h>
#include <windows.storage.streams.h>

#include <atomic>
#include <chrono>
#include <string_view>
#include <thread>

#include "platform/ocr.h"
#include "platform/ocr_rules.h"
#include "platform/windows/com_apartment.h"
#include "platform/windows/error_text.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform {
namespace {

namespace abi_ocr = ABI::Windows::Media::Ocr;
namespace abi_imaging = ABI::Windows::Graphics::Imaging;
namespace abi_streams = ABI::Windows::Storage::Streams;
namespace abi_foundation = ABI::Windows::Foundation;
using ABI::Windows::Globalization::ILanguage;
using Microsoft::WRL::ComPtr;

// The interface identifiers MinGW cannot take from the SDK's MSVC-only
// attributes, as the SDK headers state them.
constexpr IID iid(std::string_view text) {
  // Takes hex digits of either case, so 'f' and 'F' both give 15. A character outside both tested
  // ranges falls into the last branch as if it were upper case, so the text must be well formed.
  const auto hex = [](char c) -> unsigned {
    return c >= '0' && c <= '9' ? static_cast<unsigned>(c - '0')
           : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                                  : static_cast<unsigned>(c - 'A' + 10);
  };
  // Reads a run of digits with the most significant first. On "5bffa85a-3384-...", number(9, 4)
  // starts just past the first dash and gives 0x3384.
  const auto number = [&](std::size_t at, std::size_t digits) {
    unsigned long value = 0;
    for (std::size_t i = 0; i < digits; ++i) value = value * 16 + hex(text[at + i]);
    return value;
  };
  IID out{};
  // The fixed offsets assume the 36-character 8-4-4-4-12 layout without braces. The dashes sit at
  // 8, 13, 18 and 23, and no read touches them.
  out.Data1 = number(0, 8);
  out.Data2 = static_cast<unsigned short>(number(9, 4));
  out.Data3 = static_cast<unsigned short>(number(14, 4));
  // Two digits make one byte. The jump from 21 to 24 steps over the last dash, which splits the
  // final eight bytes into two and six.
  constexpr std::size_t byte_at[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (std::size_t i = 0; i < 8; ++i) out.Data4[i] = static_cast<unsigned char>(number(byte_at[i], 2));
  return out;
}
constexpr IID iid_ocr_engine_statics = iid("5bffa85a-3384-3540-9940-699120d428a8");
constexpr IID iid_random_access_stream = iid("905a0fe1-bc53-11df-8c49-001e4fc686da");
constexpr IID iid_output_stream = iid("905a0fe6-bc53-11df-8c49-001e4fc686da");
constexpr IID iid_data_writer_factory = iid("338c67c2-8b84-4c2b-9c50-7b8767847a1f");
constexpr IID iid_bitmap_decoder_statics = iid("438ccb26-bcef-4e95-bad6-23a822e58d01");
constexpr IID iid_bitmap_frame_with_software_bitmap = iid("fe287c9a-420c-4963-87ad-691436e08383");
constexpr IID iid_software_bitmap_statics = iid("df0385db-672f-4a9d-806e-c2442f343e86");
constexpr IID iid_async_info = iid("00000036-0000-0000-c000-000000000046");

// The cast keeps the bits of the signed HRESULT, so E_FAIL goes on as 0x80004005 rather than as a
// negative number.
std::string error_text(HRESULT result) { return windows::win32_error_text(static_cast<unsigned long>(result)); }

// A WinRT string we own.
class HString {
 public:
  HString() = default;
  // The result of the creation is dropped. If it fails, value_ stays null, which WinRT treats as
  // the empty string, so the object can still be read and destroyed.
  explicit HString(std::wstring_view text) {
    (void)WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), &value_);
  }
  ~HString() { WindowsDeleteString(value_); }
  // Two copies would hold one handle, and both destructors would release it.
  HString(const HString&) = delete;
  HString& operator=(const HString&) = delete;
  // For getters that write a new handle. Call it only on an HString that is still empty: the old
  // handle would be overwritten without being released.
  HSTRING* out() { return &value_; }
  [[nodiscard]] HSTRING get() const { return value_; }
  // The length comes from the string itself and not from a terminator, so embedded null characters
  // don't cut the text short.
  [[nodiscard]] std::string utf8() const {
    UINT32 length = 0;
    const wchar_t* raw = WindowsGetStringRawBuffer(value_, &length);
    return raw != nullptr ? windows::from_wide(std::wstring_view(raw, length)) : std::string();
  }

 private:
  HSTRING value_{nullptr};
};

// Asks the runtime for the object that carries a class's static methods. The calling thread must
// already be in an apartment, which support() and recognize() see to first. The identifier must be
// the one of Interface, because the cast would hide a mismatch.
template <class Interface>
Result<ComPtr<Interface>> factory(std::wstring_view class_name, const IID& interface_id) {
  HString name(class_name);
  ComPtr<Interface> statics;
  const HRESULT result =
      RoGetActivationFactory(name.get(), interface_id, reinterpret_cast<void**>(statics.GetAddressOf()));
  if (FAILED(result)) return fail(error_text(result));
  return statics;
}

// On success the returned pointer holds a reference of its own, so it may outlive `object`.
// `object` must not be null, and as in factory() the identifier has to match Interface.
template <class Interface>
Result<ComPtr<Interface>> query(IUnknown* object, const IID& interface_id) {
  ComPtr<Interface> out;
  const HRESULT result = object->QueryInterface(interface_id, reinterpret_cast<void**>(out.GetAddressOf()));
  if (FAILED(result)) return fail(error_text(result));
  return out;
}

// Waits for an operation, then takes its result. Once `cancelled` is set
// the operation is cancelled and the wait ends.
template <class Operation, class Value>
Result<Value> wait_for(Operation* operation, const std::atomic<bool>* cancelled = nullptr) {
  // Status, cancelling and the error code belong to IAsyncInfo, while the typed operation supplies
  // only the results, so both interfaces of the same object are needed.
  auto info = query<abi_foundation::IAsyncInfo>(operation, iid_async_info);
  if (!info) return fail(info.error());
  abi_foundation::AsyncStatus status = abi_foundation::AsyncStatus::Started;
  while (true) {
    if (const HRESULT result = (*info)->get_Status(&status); FAILED(result)) return fail(error_text(result));
    if (status != abi_foundation::AsyncStatus::Started) break;
    // The flag is looked at only while the operation is still running. One that has already
    // completed hands over its result even if the flag was set in the meantime. Cancel() is a
    // request, and the function returns without waiting for it to take effect.
    if (cancelled != nullptr && cancelled->load()) {
      (void)(*info)->Cancel();
      return fail(std::string(ocr_cancelled_text));
    }
    // Polling blocks the calling thread but leaves the processor free between checks, and it
    // bounds how late a cancel is noticed to about one sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (status != abi_foundation::AsyncStatus::Completed) {
    // E_FAIL stays in place if the error code can't be read. An operation that ended as cancelled
    // may report a success code, which would give a misleading text: with S_OK here, the message
    // is the one for E_ABORT.
    HRESULT code = E_FAIL;
    (void)(*info)->get_ErrorCode(&code);
    return fail(error_text(FAILED(code) ? code : E_ABORT));
  }
  // For interface results, Value is a raw pointer and GetResults passes its reference to the
  // caller. Callers must Attach it to a ComPtr, or the object leaks.
  Value value{};
  if (const HRESULT result = operation->GetResults(&value); FAILED(result)) return fail(error_text(result));
  return value;
}

// A missing language isn't an error here: null or a failed read gives nullopt, and the engine it
// came from stays usable.
std::optional<std::string> language_tag(ILanguage* language) {
  if (language == nullptr) return std::nullopt;
  HString tag;
  if (FAILED(language->get_LanguageTag(tag.out()))) return std::nullopt;
  return tag.utf8();
}

// The engine is set whenever this is returned. The language may be empty, when the engine works
// but its tag couldn't be read.
struct ChosenEngine {
  ComPtr<abi_ocr::IOcrEngine> engine;
  std::optional<std::string> language;
};

// The user's own languages first, then the preferred languages over the
// installed recognisers, then any recogniser that gives an engine.
Result<ChosenEngine> create_ocr_engine() {
  auto statics = factory<abi_ocr::IOcrEngineStatics>(RuntimeClass_Windows_Media_Ocr_OcrEngine, iid_ocr_engine_statics);
  if (!statics) return fail(statics.error());
  ComPtr<abi_ocr::IOcrEngine> engine;
  // The call can succeed and still give no engine, when no recogniser fits the user's languages,
  // so the pointer is tested as well as the result.
  if (SUCCEEDED((*statics)->TryCreateFromUserProfileLanguages(engine.GetAddressOf())) && engine) {
    ComPtr<ILanguage> language;
    const bool read = SUCCEEDED(engine->get_RecognizerLanguage(language.GetAddressOf()));
    return ChosenEngine{engine, read ? language_tag(language.Get()) : std::nullopt};
  }
  ComPtr<abi_foundation::Collections::IVectorView<ABI::Windows::Globalization::Language*>> available;
  if (const HRESULT result = (*statics)->get_AvailableRecognizerLanguages(available.GetAddressOf()); FAILED(result)) {
    return fail(error_text(result));
  }
  unsigned size = 0;
  if (const HRESULT result = available->get_Size(&size); FAILED(result)) return fail(error_text(result));
  // An empty list is a successful answer from the system, so it gets the text for recognition
  // being unavailable rather than an error code's text.
  if (size == 0) return fail(std::string(ocr_unavailable_text));
  // The two vectors run in parallel: tags[i] names languages[i]. ocr_language_attempts() sees only
  // the tags and returns indices, which are then used on both.
  std::vector<ComPtr<ILanguage>> languages(size);
  std::vector<std::string> tags(size);
  for (unsigned i = 0; i < size; ++i) {
    if (const HRESULT result = available->GetAt(i, languages[i].GetAddressOf()); FAILED(result)) {
      return fail(error_text(result));
    }
    HString tag;
    if (const HRESULT result = languages[i]->get_LanguageTag(tag.out()); FAILED(result)) return fail(error_text(result));
    tags[i] = tag.utf8();
  }
  for (const std::size_t i : ocr_language_attempts(tags)) {
    ComPtr<abi_ocr::IOcrEngine> candidate;
    // A language that gives no engine is passed over and the next one tried. Only when all
    // attempts are used up does the function fail.
    if (SUCCEEDED((*statics)->TryCreateFromLanguage(languages[i].Get(), candidate.GetAddressOf())) && candidate) {
      return ChosenEngine{candidate, tags[i]};
    }
  }
  return fail(std::string(ocr_unavailable_text));
}

// The image in a stream the decoder reads, through a writer kept alive with
// it: releasing the writer would close the stream.
struct ImageStream {
  ComPtr<abi_streams::IRandomAccessStream> stream;
  ComPtr<abi_streams::IDataWriter> writer;
};

Result<ImageStream> image_stream(std::span<const std::uint8_t> bytes) {
  HString class_name(RuntimeClass_Windows_Storage_Streams_InMemoryRandomAccessStream);
  ComPtr<IInspectable> instance;
  if (const HRESULT result = RoActivateInstance(class_name.get(), instance.GetAddressOf()); FAILED(result)) {
    return fail(error_text(result));
  }
  // One in-memory object is used through two interfaces: the decoder reads it as a random access
  // stream, and the writer fills it as an output stream.
  auto stream = query<abi_streams::IRandomAccessStream>(instance.Get(), iid_random_access_stream);
  if (!stream) return fail(stream.error());
  auto output = query<abi_streams::IOutputStream>(instance.Get(), iid_output_stream);
  if (!output) return fail(output.error());
  auto writers = factory<abi_streams::IDataWriterFactory>(RuntimeClass_Windows_Storage_Streams_DataWriter,
                                                          iid_data_writer_factory);
  if (!writers) return fail(writers.error());
  ImageStream image{*stream, {}};
  if (const HRESULT result = (*writers)->CreateDataWriter(output->Get(), image.writer.GetAddressOf()); FAILED(result)) {
    return fail(error_text(result));
  }
  // WriteBytes only reads the bytes; the interface is not const-correct.
  if (const HRESULT result =
          image.writer->WriteBytes(static_cast<UINT32>(bytes.size()), const_cast<BYTE*>(bytes.data()));
      FAILED(result)) {
    return fail(error_text(result));
  }
  // WriteBytes only fills the writer's own buffer. The bytes reach the stream with StoreAsync, so
  // this has to finish before the stream is read.
  ComPtr<abi_foundation::IAsyncOperation<UINT32>> store;
  if (const HRESULT result = image.writer->StoreAsync(store.GetAddressOf()); FAILED(result)) return fail(error_text(result));
  if (auto stored = wait_for<abi_foundation::IAsyncOperation<UINT32>, UINT32>(store.Get()); !stored) {
    return fail(stored.error());
  }
  // Storing leaves the position behind the last byte. Without the rewind, the decoder would start
  // at the end and find no image.
  if (const HRESULT result = image.stream->Seek(0); FAILED(result)) return fail(error_text(result));
  return image;
}

// Goes from stream to decoder to software bitmap, waiting for each step. No cancel flag is passed
// to these waits, so recognize() checks it again afterwards.
Result<ComPtr<abi_imaging::ISoftwareBitmap>> decode(abi_streams::IRandomAccessStream* stream) {
  auto decoders = factory<abi_imaging::IBitmapDecoderStatics>(RuntimeClass_Windows_Graphics_Imaging_BitmapDecoder,
                                                              iid_bitmap_decoder_statics);
  if (!decoders) return fail(decoders.error());
  using DecoderOperation = abi_foundation::IAsyncOperation<abi_imaging::BitmapDecoder*>;
  ComPtr<DecoderOperation> creating;
  if (const HRESULT result = (*decoders)->CreateAsync(stream, creating.GetAddressOf()); FAILED(result)) {
    return fail(error_text(result));
  }
  auto decoder = wait_for<DecoderOperation, abi_imaging::IBitmapDecoder*>(creating.Get());
  if (!decoder) return fail(decoder.error());
  ComPtr<abi_imaging::IBitmapDecoder> held;
  // Attach takes over the reference GetResults gave, without adding one. A plain assignment would
  // count it twice and the decoder would never be freed.
  held.Attach(*decoder);
  // The decoder object itself implements the frame interface, so no separate frame has to be
  // fetched.
  auto frame = query<abi_imaging::IBitmapFrameWithSoftwareBitmap>(held.Get(), iid_bitmap_frame_with_software_bitmap);
  if (!frame) return fail(frame.error());
  using BitmapOperation = abi_foundation::IAsyncOperation<abi_imaging::SoftwareBitmap*>;
  ComPtr<BitmapOperation> getting;
  if (const HRESULT result = (*frame)->GetSoftwareBitmapAsync(getting.GetAddressOf()); FAILED(result)) {
    return fail(error_text(result));
  }
  auto bitmap = wait_for<BitmapOperation, abi_imaging::ISoftwareBitmap*>(getting.Get());
  if (!bitmap) return fail(bitmap.error());
  ComPtr<abi_imaging::ISoftwareBitmap> decoded;
  decoded.Attach(*bitmap);
  return decoded;
}

// 8-bit BGRA without alpha suits the engine best; when the conversion fails
// the bitmap goes as decoded.
ComPtr<abi_imaging::ISoftwareBitmap> as_bgra(const ComPtr<abi_imaging::ISoftwareBitmap>& bitmap) {
  auto converter = factory<abi_imaging::ISoftwareBitmapStatics>(RuntimeClass_Windows_Graphics_Imaging_SoftwareBitmap,
                                                                iid_software_bitmap_statics);
  // Falling back returns a second reference to the same bitmap, so the caller can use the result
  // alike in both cases, and a failed conversion never fails the recognition.
  if (!converter) return bitmap;
  ComPtr<abi_imaging::ISoftwareBitmap> converted;
  if (FAILED((*converter)->ConvertWithAlpha(bitmap.Get(), abi_imaging::BitmapPixelFormat_Bgra8,
                                            abi_imaging::BitmapAlphaMode_Ignore, converted.GetAddressOf())) ||
      !converted) {
    return bitmap;
  }
  return converted;
}

// Reads every item of a list the engine returned, in its order.
template <class Interface, class List, class Read>
Status each(List* items, Read read) {
  unsigned size = 0;
  if (const HRESULT result = items->get_Size(&size); FAILED(result)) return fail(error_text(result));
  for (unsigned i = 0; i < size; ++i) {
    // The item is released at the end of each round, so `read` must copy what it wants to keep.
    // Its first failure ends the loop and is passed on.
    ComPtr<Interface> item;
    if (const HRESULT result = items->GetAt(i, item.GetAddressOf()); FAILED(result)) return fail(error_text(result));
    if (auto done = read(item.Get()); !done) return done;
  }
  return ok();
}

// All or nothing: one unreadable line or word fails the whole extraction, and the lines gathered
// so far are dropped.
Result<std::vector<OcrLine>> extract_ocr_lines(abi_ocr::IOcrResult* result) {
  ComPtr<abi_foundation::Collections::IVectorView<abi_ocr::OcrLine*>> lines;
  if (const HRESULT failed = result->get_Lines(lines.GetAddressOf()); FAILED(failed)) return fail(error_text(failed));
  std::vector<OcrLine> out;
  const auto read_line = [&out](abi_ocr::IOcrLine* line) -> Status {
    OcrLine record;
    HString text;
    if (const HRESULT failed = line->get_Text(text.out()); FAILED(failed)) return fail(error_text(failed));
    record.text = text.utf8();
    ComPtr<abi_foundation::Collections::IVectorView<abi_ocr::OcrWord*>> words;
    if (const HRESULT failed = line->get_Words(words.GetAddressOf()); FAILED(failed)) return fail(error_text(failed));
    const auto read_word = [&record](abi_ocr::IOcrWord* word) -> Status {
      HString word_text;
      abi_foundation::Rect box{};
      if (const HRESULT failed = word->get_Text(word_text.out()); FAILED(failed)) return fail(error_text(failed));
      if (const HRESULT failed = word->get_BoundingRect(&box); FAILED(failed)) return fail(error_text(failed));
      record.words.push_back(OcrWord{word_text.utf8(), OcrRect{box.X, box.Y, box.Width, box.Height}});
      return ok();
    };
    if (auto done = each<abi_ocr::IOcrWord>(words.Get(), read_word); !done) return done;
    // The bounds are derived from the word boxes, so this must come after the words are read and
    // before the record is moved away.
    record.bounds = ocr_line_bounds(record.words);
    out.push_back(std::move(record));
    return ok();
  };
  if (auto done = each<abi_ocr::IOcrLine>(lines.Get(), read_line); !done) return fail(done.error());
  return out;
}

// Keeps no engine or other system object between calls. The cancel flag is the only state its
// methods share.
class WindowsOcrEngine final : public OcrEngine {
 public:
  // Finds out by creating a real engine, which is released again on return, so a positive answer
  // has gone through the same choice recognize() makes.
  OcrSupport support() override {
    const windows::ComApartment apartment(COINIT_MULTITHREADED);
    if (!apartment.usable()) return OcrSupport{false, std::nullopt, error_text(apartment.result())};
    auto chosen = create_ocr_engine();
    if (!chosen) return OcrSupport{false, std::nullopt, chosen.error()};
    return OcrSupport{true, chosen->language, std::nullopt};
  }

  Result<OcrResult> recognize(std::span<const std::uint8_t> encoded_image) override {
    if (cancelled_) return fail(std::string(ocr_cancelled_text));
    // Declared before all the WinRT pointers so that it is destroyed after them: they must be
    // released while the apartment still exists.
    const windows::ComApartment apartment(COINIT_MULTITHREADED);
    if (!apartment.usable()) return fail(error_text(apartment.result()));
    auto chosen = create_ocr_engine();
    if (!chosen) return fail(chosen.error());
    auto image = image_stream(encoded_image);
    if (!image) return fail(image.error());
    auto bitmap = decode(image->stream.Get());
    if (!bitmap) return fail(bitmap.error());
    // Stops here if a cancel arrived during the decoding, before the conversion and the
    // recognition are started.
    if (cancelled_) return fail(std::string(ocr_cancelled_text));
    const auto input = as_bgra(*bitmap);
    using RecognizeOperation = abi_foundation::IAsyncOperation<abi_ocr::OcrResult*>;
    ComPtr<RecognizeOperation> recognizing;
    if (const HRESULT result = chosen->engine->RecognizeAsync(input.Get(), recognizing.GetAddressOf());
        FAILED(result)) {
      return fail(error_text(result));
    }
    auto recognized = wait_for<RecognizeOperation, abi_ocr::IOcrResult*>(recognizing.Get(), &cancelled_);
    if (!recognized) return fail(recognized.error());
    ComPtr<abi_ocr::IOcrResult> held;
    held.Attach(*recognized);
    auto lines = extract_ocr_lines(held.Get());
    if (!lines) return fail(lines.error());
    OcrResult out;
    // The text is joined while the lines are still in place, as they are moved into the result
    // below.
    out.text = join_ocr_lines(*lines);
    out.language = chosen->language;
    out.lines = std::move(*lines);
    return out;
  }

  // Stops a running recognition at its next check. Nothing in this class clears the flag, so later
  // recognize() calls on the same object also return the cancelled text, while support() is
  // unaffected.
  void cancel_all() override { cancelled_ = true; }

 private:
  // Atomic because cancel_all() is of use only from another thread, while recognize() blocks its
  // own and polls the flag.
  std::atomic<bool> cancelled_{false};
};

}  // namespace

// Does no system work yet: the apartment and the engine are set up inside each call.
std::unique_ptr<OcrEngine> make_system_ocr_engine() { return std::make_unique<WindowsOcrEngine>(); }

}  // namespace velutrin::platform

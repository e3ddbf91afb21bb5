// The command dispatcher on the arguments a page sends: every call is
// answered exactly once, whatever the text, and a rejection never shows a
// value the page sent.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "commands/dispatcher.h"
#include "fuzz_check.h"

namespace {

using namespace velutrin;

class CountingSink final : public platform::Reply::Sink {
 public:
  explicit CountingSink(std::string_view input) : input_(input) {}
  void json(std::string) override { ++answers; }
  void bytes(std::vector<std::uint8_t>) override { ++answers; }
  void error(std::string text) override {
    ++answers;
    fuzz::check_error_is_clean(text, input_);
  }
  int answers = 0;

 private:
  std::string_view input_;
};

// One parameter of every kind, so each decoder sees every input.
commands::CommandEntry every_kind() {
  using commands::ArgType;
  return {"every_kind",
          commands::Route::sync,
          {{"text", ArgType::optional_text}, {"flag", ArgType::boolean}, {"u32", ArgType::u32},
           {"i32", ArgType::i32}, {"u64", ArgType::u64}, {"maybe", ArgType::optional_u64},
           {"newConfig", ArgType::settings_record}, {"name", ArgType::text}},
          [](const commands::Args& args, const commands::CallContext&) -> Result<commands::Answer> {
            return commands::json_value(commands::Json{{"name", args.text("name")}, {"record", args.record("newConfig")}});
          },
          {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const commands::CommandEntry entry = every_kind();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto sink = std::make_shared<CountingSink>(text);
  platform::Invoke call;
  call.command = entry.name;
  call.args_json.assign(text);
  call.reply = platform::Reply(sink);
  commands::run_command(entry, call, "Command failed: ");
  fuzz::check(sink->answers == 1, "a call is answered exactly once");
  return 0;
}

#include "tests/e2e/blocked_file.h"

#include <system_error>

#include "common/path_text.h"

namespace velutrin::testing {
namespace {

namespace fs = std::filesystem;

fs::path held_aside(const fs::path& path) { return fs::path(path).concat(".e2e-held"); }

}  // namespace

Status block_file(const fs::path& path) {
  std::error_code error;
  if (fs::exists(path, error)) fs::rename(path, held_aside(path), error);
  if (!error) fs::create_directories(path, error);
  if (error) return fail("cannot block " + path_to_utf8(path) + ": " + error.message());
  return ok();
}

Status unblock_file(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (!error && fs::exists(held_aside(path), error)) fs::rename(held_aside(path), path, error);
  if (error) return fail("cannot unblock " + path_to_utf8(path) + ": " + error.message());
  return ok();
}

Status add_blocked_file_commands(commands::Dispatcher& dispatcher, std::string_view part, fs::path folder) {
  using commands::Answer;
  using commands::Args;
  using commands::CallContext;
  const auto command = [&dispatcher, &folder](std::string name, Status (*change)(const fs::path&)) {
    return dispatcher.add({std::move(name), commands::Route::sync, {{"file", commands::ArgType::text}},
                           [folder, change](const Args& args, const CallContext&) -> Result<Answer> {
                             if (Status changed = change(folder / path_from_utf8(args.text("file"))); !changed) {
                               return fail(changed.error());
                             }
                             return commands::json_null();
                           },
                           {}});
  };
  const std::string name(part);
  if (Status added = command("e2e_block_" + name + "_file", block_file); !added) return added;
  return command("e2e_unblock_" + name + "_file", unblock_file);
}

}  // namespace velutrin::testing

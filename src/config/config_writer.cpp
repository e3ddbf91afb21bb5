/*
 * Serialises the settings by walking the same member lists the reader uses, appending to one
 * string. write_record() and the write_value() overloads call each other for nested records and
 * lists, passing the depth down. Pretty and compact output share this path and differ only in
 * line_break() and the space after the colon.
 */
#include "config/config_writer.h"

#include <string_view>

#include "common/json_write.h"
#include "config/config_fields.h"

namespace velutrin::config {
namespace {

class RecordWriter {
 public:
  explicit RecordWriter(bool pretty) : pretty_(pretty) { out_.reserve(4096); }

  template <SettingsRecord Record>
  void write_record(const Record& record, int depth) {
    out_ += '{';
    bool first = true;
    for_each_field(record, [&](std::string_view name, const auto& member) {
      if (!first) out_ += ',';
      first = false;
      // The comma is already out, so it ends the previous line and the key starts a new one.
      line_break(depth + 1);
      append_json_string(out_, name);
      out_ += pretty_ ? ": " : ":";
      write_value(member, depth + 1);
    });
    line_break(depth);
    out_ += '}';
  }

  // Moves the text out, so a writer serves for one document.
  std::string take() { return std::move(out_); }

 private:
  void write_value(bool value, int /*depth*/) { out_ += value ? "true" : "false"; }
  void write_value(std::uint32_t value, int /*depth*/) { out_ += std::to_string(value); }
  void write_value(const std::string& value, int /*depth*/) { append_json_string(out_, value); }
  void write_value(const std::optional<std::string>& value, int /*depth*/) {
    if (value) {
      append_json_string(out_, *value);
    } else {
      out_ += "null";
    }
  }
  template <SettingsRecord Record>
  void write_value(const Record& record, int depth) {
    write_record(record, depth);
  }
  template <SettingsRecord Element>
  void write_value(const std::vector<Element>& items, int depth) {
    // Without this case the pretty form would put the closing bracket of an empty list on its own
    // line.
    if (items.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i != 0) out_ += ',';
      line_break(depth + 1);
      write_record(items[i], depth + 1);
    }
    line_break(depth);
    out_ += ']';
  }

  // Depth 2 gives a LF and four spaces; compact output gets nothing.
  void line_break(int depth) {
    if (!pretty_) return;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth) * 2U, ' ');
  }

  bool pretty_;
  std::string out_;
};

}  // namespace

std::string app_config_to_pretty_json(const AppConfig& config) {
  RecordWriter writer(/*pretty=*/true);
  writer.write_record(config, 0);
  return writer.take();
}

std::string app_config_to_json(const AppConfig& config) {
  RecordWriter writer(/*pretty=*/false);
  writer.write_record(config, 0);
  return writer.take();
}

}  // namespace velutrin::config

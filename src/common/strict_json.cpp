#include "common/strict_json.h"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/json_path.h"
#include "common/utf.h"

namespace velutrin {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// How nlohmann's parser names the step after a member name: its error there
// means the colon did not follow.
constexpr std::string_view kMissingColonContext = "while parsing object separator";

// Offset of the first byte of the first malformed UTF-8 sequence, or npos.
std::size_t first_malformed_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (decode_utf8(text, pos) == kReplacementCharacter &&
        (pos - start != 3 || text.substr(start, 3) != "\xEF\xBF\xBD")) {
      return start;
    }
  }
  return std::string_view::npos;
}

// Builds the document from nlohmann's SAX events, refusing repeated member
// names and excessive depth, and keeps enough of the position to say where a
// problem lies.
class StrictDomBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return place(Json(nullptr)) != nullptr; }
  bool boolean(bool value) { return place(Json(value)) != nullptr; }
  bool number_integer(number_integer_t value) { return place(Json(value)) != nullptr; }
  bool number_unsigned(number_unsigned_t value) { return place(Json(value)) != nullptr; }
  bool number_float(number_float_t value, const string_t& /*token*/) { return place(Json(value)) != nullptr; }
  bool string(string_t& value) { return place(Json(std::move(value))) != nullptr; }
  bool binary(binary_t& /*value*/) {
    error_ = "invalid JSON: binary values are not JSON";
    return false;
  }

  bool start_object(std::size_t /*elements*/) { return open(Json::object()); }
  bool start_array(std::size_t /*elements*/) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    Frame& frame = frames_.back();
    if (!frame.seen_names.insert(name).second) {
      error_ = join_member_path(current_path(/*with_innermost_member=*/false), name) + ": duplicate member";
      return false;
    }
    frame.key = std::move(name);
    return true;
  }

  // nlohmann's own message quotes the token it was reading, which may be part
  // of a secret; only the offset and the member path are reported.
  // A member name only enters the path once the colon after it was read:
  // before that the "name" may be a value of the file that a damaged byte put
  // where a name goes (`"api_token":{"<token>",`).
  bool parse_error(std::size_t position, const std::string& /*last_token*/, const nlohmann::detail::exception& ex) {
    const bool name_without_colon = std::string_view(ex.what()).find(kMissingColonContext) != std::string_view::npos;
    const std::string path = current_path(/*with_innermost_member=*/!name_without_colon);
    error_ = "invalid JSON at byte " + std::to_string(position > 0 ? position - 1 : 0);
    if (!path.empty()) error_ += " (in " + path + ")";
    return false;
  }

  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] Json take_root() { return std::move(root_); }

 private:
  struct Frame {
    Json* container = nullptr;
    std::string key;  // the member being read, for objects
    std::unordered_set<std::string> seen_names;
  };

  // Puts a finished or just-opened value where the parser is and returns it.
  Json* place(Json value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = frames_.back();
    if (frame.container->is_array()) {
      auto& elements = frame.container->get_ref<Json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    // Names are already known to be unique, so append directly instead of
    // the ordered map's linear lookup on every insert.
    auto& members = frame.container->get_ref<Json::object_t&>();
    members.Container::emplace_back(frame.key, std::move(value));
    return &members.back().second;
  }

  bool open(Json empty_container) {
    if (frames_.size() >= kMaxJsonDepth) {
      error_ = "invalid JSON: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      return false;
    }
    // A container's parent is not changed while the container is open, so
    // the pointer stays valid until close().
    Json* container = place(std::move(empty_container));
    frames_.push_back(Frame{container, {}, {}});
    return true;
  }

  bool close() {
    frames_.pop_back();
    return true;
  }

  // The member or element being read. Inside an object the innermost member
  // name is left out when the error is about that name itself.
  [[nodiscard]] std::string current_path(bool with_innermost_member) const {
    std::string path;
    for (std::size_t level = 0; level < frames_.size(); ++level) {
      const Frame& frame = frames_[level];
      if (frame.container->is_array()) {
        // An open child is already the last element; at the innermost level
        // the element being read has not been placed yet.
        const std::size_t size = frame.container->size();
        const bool innermost = level + 1 == frames_.size();
        if (innermost) {
          path = join_element_path(path, size);
        } else if (size > 0) {
          path = join_element_path(path, size - 1);
        }
      } else if ((with_innermost_member || level + 1 < frames_.size()) && !frame.seen_names.empty()) {
        path = join_member_path(path, frame.key);
      }
    }
    return path;
  }

  Json root_;
  std::vector<Frame> frames_;
  std::string error_;
};

}  // namespace

Result<Json> parse_strict_json(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) return fail("invalid JSON: byte-order mark at the start");
  if (const std::size_t bad = first_malformed_utf8(text); bad != std::string_view::npos) {
    return fail("invalid JSON: malformed UTF-8 at byte " + std::to_string(bad));
  }
  if (text.find_first_not_of(" \t\n\r") == std::string_view::npos) return fail("invalid JSON: no value");
  StrictDomBuilder builder;
  try {
    if (!Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                         /*strict=*/true, /*ignore_comments=*/false)) {
      return fail(builder.error().empty() ? std::string("invalid JSON") : builder.error());
    }
  } catch (const std::exception&) {
    return fail("invalid JSON");
  }
  return builder.take_root();
}

}  // namespace velutrin

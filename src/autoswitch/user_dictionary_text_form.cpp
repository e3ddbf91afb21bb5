#include "autoswitch/user_dictionary_text_form.h"

#include "common/utf.h"

namespace velutrin::autoswitch {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

bool is_utf16(DictionaryTextForm form) {
  return form == DictionaryTextForm::utf16le || form == DictionaryTextForm::utf16be;
}

char16_t unit_at(std::string_view bytes, std::size_t at, DictionaryTextForm form) {
  const auto first = static_cast<unsigned char>(bytes[at]);
  const auto second = static_cast<unsigned char>(bytes[at + 1]);
  return form == DictionaryTextForm::utf16le ? static_cast<char16_t>(first | (second << 8))
                                             : static_cast<char16_t>((first << 8) | second);
}

std::optional<std::string> utf16_line_text(std::string_view bytes, DictionaryTextForm form) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t at = 0; at < bytes.size(); at += 2) {
    const char16_t unit = unit_at(bytes, at, form);
    if (unit == 0) return std::nullopt;
    units.push_back(unit);
  }
  if (!is_valid_utf16(units)) return std::nullopt;
  return utf16_to_utf8(units);
}

// A NUL is valid UTF-8 but no letter anyone types: a line holding one is
// half of a UTF-16 text.
std::optional<std::string> utf8_line_text(std::string_view bytes) {
  if (!is_valid_utf8(bytes) || bytes.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(bytes);
}

}  // namespace

DictionaryTextForm text_form_of(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark)) return DictionaryTextForm::utf8_with_mark;
  if (bytes.starts_with(kUtf16LeMark)) return DictionaryTextForm::utf16le;
  if (bytes.starts_with(kUtf16BeMark)) return DictionaryTextForm::utf16be;
  return DictionaryTextForm::utf8;
}

std::string_view byte_order_mark(DictionaryTextForm form) {
  switch (form) {
    case DictionaryTextForm::utf8: return {};
    case DictionaryTextForm::utf8_with_mark: return kUtf8Mark;
    case DictionaryTextForm::utf16le: return kUtf16LeMark;
    case DictionaryTextForm::utf16be: return kUtf16BeMark;
  }
  return {};
}

std::optional<std::string_view> text_form_name(DictionaryTextForm form) {
  switch (form) {
    case DictionaryTextForm::utf8: return std::nullopt;
    case DictionaryTextForm::utf8_with_mark: return "utf-8-bom";
    case DictionaryTextForm::utf16le: return "utf-16le";
    case DictionaryTextForm::utf16be: return "utf-16be";
  }
  return std::nullopt;
}

std::vector<DictionaryFileLine> lines_of(std::string_view bytes, DictionaryTextForm form) {
  bytes.remove_prefix(byte_order_mark(form).size());
  std::vector<DictionaryFileLine> lines;
  const std::size_t unit_size = is_utf16(form) ? 2 : 1;
  std::size_t start = 0;
  const auto add = [&](std::size_t end) {
    const std::string_view line = bytes.substr(start, end - start);
    lines.push_back({line, is_utf16(form) ? utf16_line_text(line, form) : utf8_line_text(line)});
  };
  for (std::size_t at = 0; at + unit_size <= bytes.size(); at += unit_size) {
    const bool line_feed = is_utf16(form) ? unit_at(bytes, at, form) == u'\n' : bytes[at] == '\n';
    if (!line_feed) continue;
    add(at);
    start = at + unit_size;
  }
  if (start < bytes.size()) add(bytes.size());
  return lines;
}

std::string encoded_in(std::string_view text, DictionaryTextForm form) {
  if (!is_utf16(form)) return std::string(text);
  std::string bytes;
  const std::u16string units = utf8_to_utf16(text);
  bytes.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    if (form == DictionaryTextForm::utf16le) {
      bytes += low;
      bytes += high;
    } else {
      bytes += high;
      bytes += low;
    }
  }
  return bytes;
}

}  // namespace velutrin::autoswitch

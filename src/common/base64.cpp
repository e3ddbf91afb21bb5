#include "common/base64.h"

#include <array>
#include <cstdint>

namespace velutrin {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotInAlphabet = -1;

constexpr std::array<int, 256> make_decode_table() {
  std::array<int, 256> table{};
  table.fill(kNotInAlphabet);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return table;
}
constexpr std::array<int, 256> kDecodeTable = make_decode_table();

int sextet(char c) { return kDecodeTable[static_cast<unsigned char>(c)]; }

}  // namespace

std::string encode_base64(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto byte_at = [&](std::size_t index) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[index])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (byte_at(i) << 16U) | (byte_at(i + 1) << 8U) | byte_at(i + 2);
    text.push_back(kAlphabet[(group >> 18U) & 0x3FU]);
    text.push_back(kAlphabet[(group >> 12U) & 0x3FU]);
    text.push_back(kAlphabet[(group >> 6U) & 0x3FU]);
    text.push_back(kAlphabet[group & 0x3FU]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t group = byte_at(i) << 16U;
    if (rest == 2) group |= byte_at(i + 1) << 8U;
    text.push_back(kAlphabet[(group >> 18U) & 0x3FU]);
    text.push_back(kAlphabet[(group >> 12U) & 0x3FU]);
    text.push_back(rest == 2 ? kAlphabet[(group >> 6U) & 0x3FU] : '=');
    text.push_back('=');
  }
  return text;
}

Result<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return fail("invalid base64: length is not a multiple of 4");
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t data_length = text.size() - padding;

  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  for (std::size_t i = 0; i < data_length; ++i) {
    const int value = sextet(text[i]);
    if (value == kNotInAlphabet) {
      return fail("invalid base64: " + std::string(text[i] == '=' ? "padding" : "a character outside the alphabet") +
                  " at offset " + std::to_string(i));
    }
    group = (group << 6U) | static_cast<std::uint32_t>(value);
    if (i % 4 == 3) {
      bytes.push_back(static_cast<char>((group >> 16U) & 0xFFU));
      bytes.push_back(static_cast<char>((group >> 8U) & 0xFFU));
      bytes.push_back(static_cast<char>(group & 0xFFU));
      group = 0;
    }
  }
  if (padding == 2) {
    if ((group & 0x0FU) != 0) return fail("invalid base64: non-zero bits before the padding");
    bytes.push_back(static_cast<char>((group >> 4U) & 0xFFU));
  } else if (padding == 1) {
    if ((group & 0x03U) != 0) return fail("invalid base64: non-zero bits before the padding");
    bytes.push_back(static_cast<char>((group >> 10U) & 0xFFU));
    bytes.push_back(static_cast<char>((group >> 2U) & 0xFFU));
  }
  return bytes;
}

}  // namespace velutrin

#include "clipboard_manager/content_id.h"

#include <cstdio>

namespace velutrin::clipboard_manager {

std::uint32_t fnv1a32(std::string_view bytes) {
  std::uint32_t hash = 2166136261U;
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 16777619U;
  }
  return hash;
}

std::string clipboard_content_id(std::string_view prefix, std::string_view bytes) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", fnv1a32(bytes));
  return std::string(prefix) + hex + "-" + std::to_string(bytes.size());
}

bool is_valid_content_id(std::string_view id) {
  if (id.size() < 12 || id.size() > 31 || (id[0] != 'T' && id[0] != 'I') || id[1] != ':' || id[10] != '-') {
    return false;
  }
  for (std::size_t i = 2; i < 10; ++i) {
    const char c = id[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  for (std::size_t i = 11; i < id.size(); ++i) {
    if (id[i] < '0' || id[i] > '9') return false;
  }
  return true;
}

}  // namespace velutrin::clipboard_manager

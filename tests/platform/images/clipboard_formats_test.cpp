// Which listed clipboard formats a snapshot copies: what Windows lists for
// the usual copies, with the formats it makes from another after them.
#include "platform/clipboard_formats.h"

#include <gtest/gtest.h>

#include <vector>

namespace velutrin::platform {
namespace {

using enum FormatKeeping;

TEST(ClipboardFormats, WhatASnapshotCopiesOfTheUsualCopies) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> listed;
    std::vector<FormatKeeping> keeping;
  };
  const std::vector<Case> cases = {
      {"a text: the 8-bit texts and the locale follow it", {13, 16, 1, 7}, {copy_bytes, copy_bytes, made_by_system, made_by_system}},
      {"an old program's 8-bit text", {1, 16, 13, 7}, {made_by_system, copy_bytes, copy_bytes, made_by_system}},
      {"a photo as CF_DIB", {8, 17, 2}, {copy_bytes, made_by_system, made_by_system}},
      {"a picture as CF_DIBV5 and PNG", {17, 0xC0F1, 8, 2}, {copy_bytes, copy_bytes, made_by_system, made_by_system}},
      {"a screen print as CF_BITMAP", {2, 8, 17}, {made_by_system, copy_bytes, made_by_system}},
      {"a bitmap with its palette", {8, 9, 17, 2}, {copy_bytes, made_by_system, made_by_system, made_by_system}},
      {"a drawing as an enhanced metafile", {14, 3}, {copy_metafile, made_by_system}},
      {"a file list and its names", {15, 0xC0A2, 0xC0A3}, {copy_bytes, copy_bytes, copy_bytes}},
      {"a picture its owner draws", {0x80}, {cannot_keep}},
      {"a private handle", {0x200}, {cannot_keep}},
      {"a palette alone", {9}, {cannot_keep}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(keeping_of_formats(c.listed), c.keeping) << c.name;
}

}  // namespace
}  // namespace velutrin::platform

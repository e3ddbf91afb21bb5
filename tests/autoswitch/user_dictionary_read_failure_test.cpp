// A user dictionary the disk cannot read right now (an input/output error,
// a stale network share) is no empty dictionary: adding or removing a word
// fails and writes nothing, so the user's words are still there once the
// disk answers again.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "autoswitch/dictionaries.h"
#include "autoswitch/user_dictionary_file.h"
#include "common/file_read.h"
#include "fixture_dictionaries.h"
#include "path_io_errors.h"

namespace velutrin::autoswitch {
namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) { return read_file(path).value_or("<unreadable>"); }

TEST(UserDictionaryReadFailure, AnEditFailsAndTheFileKeepsTheUsersWords) {
  const fs::path root = fs::temp_directory_path() / "velutrin-dicts-read-failure";
  fs::remove_all(root);
  const UserDictionaryPaths paths{root / "dicts" / "en_user.txt", root / "dicts" / "ru_user.txt"};
  fs::create_directories(paths.en.parent_path());
  std::ofstream(paths.en, std::ios::binary) << "hello\nworld\n";
  Dictionaries dictionaries(testing::fixture_word_lists(), paths);
  dictionaries.load();

  for (const int error : {EIO, ESTALE}) {
    SCOPED_TRACE(std::strerror(error));
    Result<UserDictionaries> added = fail("not run");
    Result<UserDictionaries> removed = fail("not run");
    {
      const test_support::PathIoErrors failing(paths.en, error);
      added = dictionaries.add_user_word("en", "extra");
      removed = dictionaries.remove_user_word("en", "hello");
      // The page is told why the English list is empty.
      const auto notes = dictionaries.user_dictionary_file_notes();
      ASSERT_TRUE(notes.en.unreadable.has_value()) << "an unreadable dictionary was shown as an empty one";
      EXPECT_TRUE(notes.en.unreadable->starts_with(kUserDictionaryUnreadableError)) << *notes.en.unreadable;
      EXPECT_FALSE(notes.ru.unreadable.has_value()) << *notes.ru.unreadable;
    }
    EXPECT_FALSE(dictionaries.user_dictionary_file_notes().en.unreadable.has_value());
    EXPECT_FALSE(added.has_value()) << "the word was added to an empty dictionary";
    EXPECT_FALSE(removed.has_value()) << "the word was removed from an empty dictionary";
    // The page tells the user why by these words.
    for (const auto* refused : {&added, &removed}) {
      if (!refused->has_value()) {
        EXPECT_TRUE(refused->error().starts_with(kUserDictionaryUnreadableError)) << refused->error();
      }
    }
    EXPECT_EQ(file_text(paths.en), "hello\nworld\n");
  }
  ASSERT_TRUE(dictionaries.add_user_word("en", "extra").has_value());
  EXPECT_EQ(file_text(paths.en), "extra\nhello\nworld\n");
  fs::remove_all(root);
}

}  // namespace
}  // namespace velutrin::autoswitch

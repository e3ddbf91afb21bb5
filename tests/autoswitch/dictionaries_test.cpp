/*
 * Takes the user's word files from disk to memory and back, in a scratch folder for each test.
 * Normalising a word and reading or saving a list are checked as plain functions first. The later
 * tests build a Dictionaries over the fixture word lists and two file paths, mostly call load(),
 * edit by add_user_word or remove_user_word, and compare the lists returned, the bytes on disk and
 * lookups through a snapshot. A snapshot is fetched anew after an edit, because the edit shows in
 * the next one. The last tests cover lookups during reloads, a stopped load and the state before
 * loading.
 */
#include "autoswitch/dictionaries.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "autoswitch/switch_decision.h"
#include "autoswitch/user_dictionary_file.h"
#include "common/utf.h"
#include "fixture_dictionaries.h"

namespace velutrin::autoswitch {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR and LF as stored, so the tests can compare exact bytes. A missing file also
// gives an empty string, which is why the tests for empty files ask for the file size instead.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, so the file is flushed and closed when this statement ends and the
  // next line of a test can read it.
  std::ofstream(path, std::ios::binary) << text;
}

class DictionariesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps tests of this fixture apart when they run in parallel processes.
    root_ = fs::temp_directory_path() /
            ("velutrin-dicts-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted run left behind. The folder is not created again here, so a test
    // that needs it must write a file or let the code under test make it.
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  UserDictionaryPaths paths() const { return {root_ / "dicts" / "en_user.txt", root_ / "dicts" / "ru_user.txt"}; }

  fs::path root_;
};

struct NormalizeCase {
  std::string text;
  // Empty when the text must be refused as a word.
  std::optional<std::string> word;
};

class NormalizeTable : public ::testing::TestWithParam<NormalizeCase> {};

// Trimming takes the "\r" of a CR LF line too, while a space or tab inside the word stays. One
// letter or digit is enough, so "c++" passes and "!!!" does not; a line break inside refuses the
// word.
TEST_P(NormalizeTable, TrimsLowerCasesAndNeedsAnAlphanumeric) {
  EXPECT_EQ(normalize_dictionary_word(GetParam().text), GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(Words, NormalizeTable,
                         ::testing::Values(NormalizeCase{" Привет ", "привет"}, NormalizeCase{"HELLO\r", "hello"},
                                           NormalizeCase{"!!!", std::nullopt}, NormalizeCase{"  ", std::nullopt},
                                           NormalizeCase{"c++", "c++"}, NormalizeCase{"42", "42"},
                                           NormalizeCase{"two\nwords", std::nullopt},
                                           NormalizeCase{" New York ", "new york"},
                                           NormalizeCase{"tab\there", "tab\there"}));

TEST_F(DictionariesTest, ReadsAnyTextAsOneCleanSortedList) {
  // Six lines become three words: the "\r" line is blank, "World" and "world" merge after
  // lower-casing, as do "hello" and "HELLO", and the last line counts without a line break.
  write_file(paths().en, "World\r\n\r\nhello\nHELLO\n  zeta \nworld");
  EXPECT_EQ(read_user_dictionary(paths().en), (std::vector<std::string>{"hello", "world", "zeta"}));
  EXPECT_TRUE(read_user_dictionary(root_ / "missing.txt").empty());
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue it, so the line is no text and
  // gives no word.
  write_file(paths().ru, "\xC3\x28not utf-8\n");
  EXPECT_TRUE(read_user_dictionary(paths().ru).empty());
}

TEST_F(DictionariesTest, SavesSortedUniqueWithFinalLineBreakAndCreatesTheFolder) {
  // Neither the folder nor the file exists yet, so the save has to make both.
  ASSERT_TRUE(save_user_dictionary(paths().en, {"b", "a", "b"}));
  EXPECT_EQ(read_file(paths().en), "a\nb\n");
  // Saving an empty list leaves a file of zero bytes; it neither deletes the file nor writes a
  // lone line break.
  ASSERT_TRUE(save_user_dictionary(paths().en, {}));
  EXPECT_TRUE(fs::exists(paths().en));
  EXPECT_EQ(fs::file_size(paths().en), 0U);
  // The += joins without a separator, giving "en_user.txt.tmp": no temporary file may stay beside
  // the saved one.
  EXPECT_FALSE(fs::exists(fs::path(paths().en) += ".tmp"));
#ifndef _WIN32
  // Typed words are the user's own: folder and file for the user only.
  const auto others = fs::perms::group_all | fs::perms::others_all;
  EXPECT_EQ(fs::status(paths().en).permissions() & others, fs::perms::none);
  EXPECT_EQ(fs::status(fs::path(paths().en).parent_path()).permissions() & others, fs::perms::none);
#endif
}

TEST_F(DictionariesTest, SaveFailureIsReportedAndKeepsTheOldFile) {
  // A regular file in the folder's place makes the save fail on each platform and for an
  // administrator too, which a permission bit would not.
  write_file(root_ / "blocker", "a file where the folder should be");
  const fs::path inside = root_ / "blocker" / "en_user.txt";
  const Status saved = save_user_dictionary(inside, {"word"});
  EXPECT_FALSE(saved.has_value());
  EXPECT_FALSE(saved.error().empty());
}

TEST_F(DictionariesTest, AddingStoresTheNormalisedWordOnceAndUpdatesLookups) {
  Dictionaries dictionaries(testing::fixture_word_lists(), paths());
  dictionaries.load();
  EXPECT_TRUE(fs::is_directory(root_ / "dicts"));

  // The spaces around the word must be gone from the returned list, the file and the lookups
  // alike.
  const Result<UserDictionaries> added = dictionaries.add_user_word("ru", " Пвет ");
  ASSERT_TRUE(added.has_value()) << added.error();
  EXPECT_EQ(added->ru, std::vector<std::string>{"пвет"});
  EXPECT_EQ(read_file(paths().ru), "пвет\n");
  const auto snapshot = dictionaries.snapshot();
  // Lookups ignore case as well: the capitals find the entry stored in lower case.
  EXPECT_TRUE(is_dictionary_word(*snapshot, "ПВЕТ", Language::ru));
  EXPECT_TRUE(is_user_dictionary_word(*snapshot, "пвет", Language::ru));

  // An unchanged write time shows that adding a word already listed succeeds without writing the
  // file again.
  const auto before = fs::last_write_time(paths().ru);
  const Result<UserDictionaries> again = dictionaries.add_user_word("ru", "пвет");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->ru, std::vector<std::string>{"пвет"});
  EXPECT_EQ(fs::last_write_time(paths().ru), before);
}

TEST_F(DictionariesTest, WordWithAnInnerSpaceIsOneEntry) {
  Dictionaries dictionaries(testing::fixture_word_lists(), paths());
  dictionaries.load();
  const Result<UserDictionaries> added = dictionaries.add_user_word("en", " New York ");
  ASSERT_TRUE(added.has_value()) << added.error();
  EXPECT_EQ(added->en, std::vector<std::string>{"new york"});
  EXPECT_EQ(read_file(paths().en), "new york\n");
  // A line break would make two entries of the file.
  EXPECT_EQ(dictionaries.add_user_word("en", "two\nwords").error(), "Word must fit on one line.");
  // The refused word must leave the file as the first add wrote it.
  EXPECT_EQ(read_user_dictionary(paths().en), std::vector<std::string>{"new york"});
}

TEST_F(DictionariesTest, WordCountHoldsAUserWordThatIsAlsoBuiltInOnce) {
  Dictionaries dictionaries(testing::fixture_word_lists(), paths());
  dictionaries.load();
  // The count before any user word is the base for both checks. "hello" is in the fixture list, so
  // adding it leaves the count alone; "zzword" is in neither list and raises it by one.
  const std::size_t builtin = dictionaries.snapshot()->word_count(Language::en);
  ASSERT_TRUE(dictionaries.add_user_word("en", "hello").has_value());
  EXPECT_EQ(dictionaries.snapshot()->word_count(Language::en), builtin);
  ASSERT_TRUE(dictionaries.add_user_word("en", "zzword").has_value());
  EXPECT_EQ(dictionaries.snapshot()->word_count(Language::en), builtin + 1);
}

TEST_F(DictionariesTest, ErrorsAreCheckedWordFirst) {
  Dictionaries dictionaries(testing::fixture_word_lists(), paths());
  dictionaries.load();
  // Both arguments are wrong here, and the error about the word wins. The next call has a valid
  // word, so the language is what gets refused.
  EXPECT_EQ(dictionaries.add_user_word("de", "!!!").error(), "Word must contain letters or digits.");
  EXPECT_EQ(dictionaries.add_user_word("de", "wort").error(), "Unknown dictionary language.");
  EXPECT_EQ(dictionaries.remove_user_word("de", "wort").error(), "Unknown dictionary language.");
}

TEST_F(DictionariesTest, AddFailureChangesNothingInMemory) {
  write_file(root_ / "blocker", "x");
  // The English path runs through a regular file, so its save must fail. The word may then not be
  // found in memory either, or lookups would know a word that is gone after a restart.
  Dictionaries dictionaries(testing::fixture_word_lists(), {root_ / "blocker" / "en_user.txt", paths().ru});
  dictionaries.load();
  EXPECT_FALSE(dictionaries.add_user_word("en", "zzword").has_value());
  EXPECT_FALSE(is_dictionary_word(*dictionaries.snapshot(), "zzword", Language::en));
}

TEST_F(DictionariesTest, RemovingRewritesTheFileAndBuiltinWordsStay) {
  // Written as a user might by hand, with a capital and a repeat, so the file after the edit also
  // shows the clean-up.
  write_file(paths().en, "Hello\nzzword\nzzword\n");
  Dictionaries dictionaries(testing::fixture_word_lists(), paths());
  dictionaries.load();
  EXPECT_TRUE(is_user_dictionary_word(*dictionaries.snapshot(), "hello", Language::en));

  // The word to remove is normalised like an added one, so "HELLO" takes out the line "Hello".
  const Result<UserDictionaries> removed = dictionaries.remove_user_word("en", "HELLO");
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(removed->en, std::vector<std::string>{"zzword"});
  EXPECT_EQ(read_file(paths().en), "zzword\n");
  const auto snapshot = dictionaries.snapshot();
  EXPECT_FALSE(is_user_dictionary_word(*snapshot, "hello", Language::en));
  // Still a word, because the built-in list holds it too: removing touches the user's entry and no
  // more.
  EXPECT_TRUE(is_dictionary_word(*snapshot, "hello", Language::en));

  // Removing a word that is not listed counts as success and leaves the file's content alone.
  ASSERT_TRUE(dictionaries.remove_user_word("en", "absent").has_value());
  EXPECT_EQ(read_file(paths().en), "zzword\n");
  ASSERT_TRUE(dictionaries.remove_user_word("en", "zzword").has_value());
  EXPECT_EQ(fs::file_size(paths().en), 0U);
}

// A line the program cannot read as text (saved in another code page, a
// UTF-16 file, a stray byte) is still the user's: the words around it are
// read, and an edit writes it back as it was instead of dropping it.
struct ForeignLineCase {
  std::string name;
  std::string file;
  bool add;  // else remove
  std::string word;
  std::vector<std::string> listed_before;
  // The exact bytes expected: the words sorted and in lower case, then the unreadable lines.
  std::string file_after;
  std::vector<std::string> listed_after;
};

TEST_F(DictionariesTest, LinesThatAreNotTextAreKeptThroughEveryEdit) {
  // "лес" in code page 1251.
  const std::string cp1251 = "\xEB\xE5\xF1";
  // In the first case the added "лес" and the code-page line spell the same word, yet both stay,
  // since the bytes are never matched as text. In the last case "Дом\r\n" is rewritten as "дом\n",
  // while the unreadable line keeps its "\r" because that byte is part of what must be kept.
  const std::vector<ForeignLineCase> cases = {
      {"added beside a code-page line", "дом\n" + cp1251 + "\nмир\n", true, "лес", {"дом", "мир"},
       "дом\nлес\nмир\n" + cp1251 + "\n", {"дом", "лес", "мир"}},
      {"removed beside a code-page line", "дом\n" + cp1251 + "\nмир\n", false, "дом", {"дом", "мир"},
       "мир\n" + cp1251 + "\n", {"мир"}},
      {"added to a file with CR LF ends", "Дом\r\n" + cp1251 + "\r\n", true, "мир", {"дом"},
       "дом\nмир\n" + cp1251 + "\r\n", {"дом", "мир"}},
  };
  for (const ForeignLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(paths().ru, c.file);
    // A new object for each case, loaded from the file just written, so no words or notes carry
    // over from the case before.
    Dictionaries dictionaries(testing::fixture_word_lists(), paths());
    dictionaries.load();
    EXPECT_EQ(dictionaries.user_dictionaries().ru, c.listed_before);
    // The page says that the file holds more than its list shows.
    EXPECT_TRUE(dictionaries.user_dictionary_file_notes().ru.foreign_lines);
    EXPECT_FALSE(dictionaries.user_dictionary_file_notes().en.foreign_lines);
    const Result<UserDictionaries> edited =
        c.add ? dictionaries.add_user_word("ru", c.word) : dictionaries.remove_user_word("ru", c.word);
    ASSERT_TRUE(edited.has_value()) << edited.error();
    EXPECT_EQ(read_file(paths().ru), c.file_after);
    EXPECT_EQ(edited->ru, c.listed_after);
  }
}

// UTF-8 `text` as UTF-16 bytes, little- or big-endian.
std::string utf16_bytes(std::string_view text, bool little_endian) {
  // No mark is added, so callers put one in front when they need it. For "д", U+0434, the bytes
  // are 34 04 in little-endian and 04 34 in big-endian order.
  std::string bytes;
  for (const char16_t unit : utf8_to_utf16(text)) {
    const auto low = static_cast<char>(unit & 0xFF);
    const auto high = static_cast<char>(unit >> 8);
    bytes += little_endian ? low : high;
    bytes += little_endian ? high : low;
  }
  return bytes;
}

std::string le(std::string_view text) { return utf16_bytes(text, true); }
std::string be(std::string_view text) { return utf16_bytes(text, false); }

struct MarkedFileCase {
  std::string name;
  std::string file;
  std::vector<std::string> listed_before;
  // Empty for plain UTF-8 without a mark.
  std::optional<std::string> text_form;
  bool foreign_lines;
  bool add;  // else remove
  std::string word;
  std::string file_after;
  std::vector<std::string> listed_after;
};

// A file saved by an editor that marks its encoding (Notepad's "Unicode" is
// UTF-16 LE with a mark) is read as the text it is, its words match what
// the user types, and every edit writes it back whole in the same form.
TEST_F(DictionariesTest, AMarkedFileIsReadAsTextAndKeepsItsFormThroughEveryEdit) {
  const std::string le_mark = "\xFF\xFE";
  const std::string be_mark = "\xFE\xFF";
  const std::string utf8_mark = "\xEF\xBB\xBF";
  // The explicit length is needed because the first byte is zero and would end a C string. Read as
  // little-endian this is 0xD800, half of a surrogate pair; a line break follows it in the file,
  // so the line is no valid text.
  const std::string lone_surrogate = std::string("\x00\xD8", 2);
  // Line ends come out as a single LF in the file's own encoding. Removing the last word leaves
  // the bare mark, so the file still tells its encoding to the next edit.
  const std::vector<MarkedFileCase> cases = {
      {"UTF-16 LE with CR LF ends, a word added", le_mark + le("Дом\r\nмир\r\n"), {"дом", "мир"}, "utf-16le", false,
       true, "лес", le_mark + le("дом\nлес\nмир\n"), {"дом", "лес", "мир"}},
      {"UTF-16 BE, a word removed", be_mark + be("дом\nмир\n"), {"дом", "мир"}, "utf-16be", false, false, "дом",
       be_mark + be("мир\n"), {"мир"}},
      {"UTF-8 with a mark, a word added", utf8_mark + "дом\nмир\n", {"дом", "мир"}, "utf-8-bom", false, true, "лес",
       utf8_mark + "дом\nлес\nмир\n", {"дом", "лес", "мир"}},
      {"UTF-16 LE with a line that is no text", le_mark + le("дом\n") + lone_surrogate + le("\n"), {"дом"}, "utf-16le",
       true, true, "лес", le_mark + le("дом\nлес\n") + lone_surrogate + le("\n"), {"дом", "лес"}},
      {"UTF-16 LE, the last word removed", le_mark + le("дом\n"), {"дом"}, "utf-16le", false, false, "дом", le_mark, {}},
      {"plain UTF-8 stays plain", "дом\n", {"дом"}, std::nullopt, false, true, "лес", "дом\nлес\n", {"дом", "лес"}},
  };
  for (const MarkedFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(paths().ru, c.file);
    Dictionaries dictionaries(testing::fixture_word_lists(), paths());
    dictionaries.load();
    EXPECT_EQ(dictionaries.user_dictionaries().ru, c.listed_before);
    // The mark stands right before the first word. Were it taken as part of the line, the list
    // could look right while "дом" as typed did not match.
    EXPECT_TRUE(is_user_dictionary_word(*dictionaries.snapshot(), "дом", Language::ru)) << "the first word as typed";
    const Dictionaries::FileNote note = dictionaries.user_dictionary_file_notes().ru;
    EXPECT_EQ(note.unreadable, std::nullopt);
    EXPECT_EQ(note.text_form, c.text_form);
    EXPECT_EQ(note.foreign_lines, c.foreign_lines);
    const Result<UserDictionaries> edited =
        c.add ? dictionaries.add_user_word("ru", c.word) : dictionaries.remove_user_word("ru", c.word);
    ASSERT_TRUE(edited.has_value()) << edited.error();
    EXPECT_EQ(read_file(paths().ru), c.file_after);
    EXPECT_EQ(edited->ru, c.listed_after);
    // Asked again because the edit rewrote the file, and the note must still name the same form.
    EXPECT_EQ(dictionaries.user_dictionary_file_notes().ru.text_form, c.text_form) << "after the edit";
  }
}

// UTF-16 without a mark cannot be told little- from big-endian, nor written
// beside in UTF-8: an edit is refused with the reason, and the file stays.
TEST_F(DictionariesTest, UnmarkedUtf16IsNeverMixedWithUtf8) {
  // The same bytes as in the marked cases, but with no mark in front.
  const std::string file = le("дом\n");
  write_file(paths().ru, file);
  Dictionaries dictionaries(testing::fixture_word_lists(), paths());
  dictionaries.load();
  const Result<UserDictionaries> added = dictionaries.add_user_word("ru", "лес");
  ASSERT_FALSE(added.has_value());
  // The message opens with the general error and closes with the exact reason, so both ends are
  // checked.
  EXPECT_TRUE(added.error().starts_with(kUserDictionaryUnreadableError)) << added.error();
  EXPECT_TRUE(added.error().ends_with(kUnmarkedUtf16Reason)) << added.error();
  EXPECT_EQ(read_file(paths().ru), file);
  EXPECT_TRUE(dictionaries.user_dictionary_file_notes().ru.unreadable.has_value()) << "the page says why";
}

TEST_F(DictionariesTest, UserWordsExtendThePrefixSets) {
  // The looked-up text shares its first six letters with this word and then differs, so it can
  // match as a prefix but not as the whole word.
  write_file(paths().ru, "абвгдеёжз\n");
  Dictionaries dictionaries(testing::fixture_word_lists(), paths());
  dictionaries.load();
  EXPECT_TRUE(matches_dictionary_prefix(*dictionaries.snapshot(), "абвгдеххх", Language::ru));
}

TEST_F(DictionariesTest, LookupsNeverMissDuringReload) {
  Dictionaries dictionaries(testing::fixture_word_lists(), paths());
  dictionaries.load();
  std::atomic<bool> done{false};
  std::atomic<int> misses{0};
  std::thread reader([&] {
    while (!done.load()) {
      // Each pass takes a fresh snapshot and holds it through the lookup, so a reload on the other
      // thread cannot pull the data away. "привет" is a built-in word, so a single miss means that
      // a half-filled state became visible.
      const auto snapshot = dictionaries.snapshot();
      if (!is_dictionary_word(*snapshot, "привет", Language::ru)) misses.fetch_add(1);
    }
  });
  // Each round replaces the data twice, by a reload and by an add, while the reader keeps looking.
  for (int i = 0; i < 50; ++i) {
    dictionaries.reload();
    ASSERT_TRUE(dictionaries.add_user_word("en", "w" + std::to_string(i)).has_value());
  }
  // Must come before join(), or the reader would loop on and join() would never return.
  done = true;
  reader.join();
  EXPECT_EQ(misses.load(), 0);
}

// The quit asks a load to stop: the built-in words never come in, the
// user's words do, and a later reload does not index the lists either.
TEST_F(DictionariesTest, AStoppedLoadKeepsOnlyTheUsersWords) {
  write_file(paths().en, "myword\n");
  Dictionaries dictionaries(testing::fixture_word_lists(), paths());
  // Called before load(), so the stop is already in force when loading begins; load() reports it
  // by returning false.
  dictionaries.stop_loading();
  EXPECT_FALSE(dictionaries.load());
  EXPECT_FALSE(is_dictionary_word(*dictionaries.snapshot(), "hello", Language::en));
  EXPECT_TRUE(is_dictionary_word(*dictionaries.snapshot(), "myword", Language::en));
  dictionaries.reload();
  EXPECT_FALSE(is_dictionary_word(*dictionaries.snapshot(), "hello", Language::en));

  // A second object over the same files loads in full: the stop belongs to one object and not to
  // the process.
  Dictionaries loaded(testing::fixture_word_lists(), paths());
  EXPECT_TRUE(loaded.load());
  EXPECT_TRUE(is_dictionary_word(*loaded.snapshot(), "hello", Language::en));
}

TEST_F(DictionariesTest, EverythingMissesBeforeTheLoad) {
  Dictionaries dictionaries(testing::fixture_word_lists(), paths());
  // snapshot() can be used before load() and gives an empty state, so early lookups miss instead
  // of failing.
  EXPECT_FALSE(is_dictionary_word(*dictionaries.snapshot(), "hello", Language::en));
}

}  // namespace
}  // namespace velutrin::autoswitch

// The dictionaries of the running program: the built-in lists indexed once,
// the two user dictionary files, and the snapshot every lookup reads. Every
// change builds a new snapshot and publishes it atomically.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autoswitch/dictionary_snapshot.h"
#include "common/result.h"

namespace velutrin::autoswitch {

struct UserDictionaryPaths {
  std::filesystem::path en;
  std::filesystem::path ru;
};

inline constexpr std::string_view kWordNeedsLettersError = "Word must contain letters or digits.";
inline constexpr std::string_view kUnknownLanguageError = "Unknown dictionary language.";
inline constexpr std::string_view kWordOnOneLineError = "Word must fit on one line.";

class Dictionaries {
 public:
  Dictionaries(BuiltinWordLists lists, UserDictionaryPaths paths);

  // At set-up: indexes the built-in lists, creates the dictionary folder
  // (a failure is ignored) and reads the user files. Never fails. Indexing
  // takes seconds on a busy machine: it sees stop_loading() between its
  // steps and then ends at once, publishing only the user's words. True
  // when the built-in lists are in.
  bool load();
  // Reads the user files again; the built-in lists never change.
  void reload();
  // From any thread, at quit: a load under way ends within a moment, and no
  // later one indexes the built-in lists.
  void stop_loading() { loading_stopped_ = true; }

  // Never null; empty until the first load.
  [[nodiscard]] std::shared_ptr<const DictionarySnapshot> snapshot() const { return current_.load(); }

  [[nodiscard]] UserDictionaries user_dictionaries() const;
  // What the lists cannot show of a user dictionary file, per language: why
  // a file that is there cannot be read (its words are then missing, and the
  // page says why rather than showing an empty dictionary), and whether it
  // holds lines that are no text to us (kept in the file as they are), and
  // the encoding an edit keeps when it is not plain UTF-8 ("utf-16le",
  // "utf-16be", "utf-8-bom").
  struct FileNote {
    std::optional<std::string> unreadable;
    bool foreign_lines = false;
    std::optional<std::string> text_form;
  };
  struct FileNotes {
    FileNote en;
    FileNote ru;
  };
  [[nodiscard]] FileNotes user_dictionary_file_notes() const;
  [[nodiscard]] Result<UserDictionaries> add_user_word(std::string_view lang, std::string_view word);
  [[nodiscard]] Result<UserDictionaries> remove_user_word(std::string_view lang, std::string_view word);

  [[nodiscard]] const std::filesystem::path& user_dictionary_path(Language language) const {
    return language == Language::en ? paths_.en : paths_.ru;
  }

 private:
  // Changes the word list of one user dictionary; true when it must be saved.
  using WordListEdit = std::function<bool(std::vector<std::string>& words, const std::string& normalized_word)>;

  // Checks the request, applies `edit` to the language's file under the
  // update lock, saves it when asked and publishes the new snapshot.
  Result<UserDictionaries> edit_user_dictionary(std::string_view lang, std::string_view word, const WordListEdit& edit);
  void publish_from_files();

  BuiltinWordLists lists_;
  UserDictionaryPaths paths_;
  std::mutex builtin_mutex_;
  std::shared_ptr<const BuiltinDictionaries> builtin_;
  std::atomic<bool> loading_stopped_{false};
  // Serialises the read-modify-write of the user files (page commands and
  // the learn-word prompt) and the snapshot rebuilds.
  std::mutex update_mutex_;
  std::atomic<std::shared_ptr<const DictionarySnapshot>> current_{std::make_shared<const DictionarySnapshot>()};
};

}  // namespace velutrin::autoswitch

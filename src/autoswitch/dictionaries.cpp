/*
 * Loads the built-in and user words into a snapshot and edits the user files on request. New
 * snapshots go through publish_from_files, whose callers hold update_mutex_, so a reload cannot
 * fall between the read and the save of an edit. builtin_mutex_ is taken inside that lock and
 * guards the built-in index, which is kept once built and shared by later snapshots. An edit
 * checks the request, reads the file, changes the list, saves if needed, publishes, and returns
 * the lists as read back from disk.
 */
#include "autoswitch/dictionaries.h"

#include <algorithm>

#include "autoswitch/user_dictionary_file.h"
#include "common/unicode.h"
#include "platform/user_data_files.h"

namespace velutrin::autoswitch {

Dictionaries::Dictionaries(BuiltinWordLists lists, UserDictionaryPaths paths)
    : lists_(lists), paths_(std::move(paths)) {}

bool Dictionaries::load() {
  // Without the folder the first learned word could not be saved; a failure
  // here shows again, with its reason, when a word is saved.
  if (paths_.en.has_parent_path()) static_cast<void>(platform::create_private_directories(paths_.en.parent_path()));
  reload();
  // reload() has let go of its locks by now; a null index here means the build was stopped.
  const std::lock_guard lock(builtin_mutex_);
  return builtin_ != nullptr;
}

void Dictionaries::reload() {
  const std::lock_guard lock(update_mutex_);
  publish_from_files();
}

void Dictionaries::publish_from_files() {
  std::shared_ptr<const BuiltinDictionaries> builtin;
  {
    const std::lock_guard lock(builtin_mutex_);
    // A stopped build leaves builtin_ null, so a later publish tries again, but the flag stays set
    // and ends that attempt too. The flag is atomic, so stop_loading() gets through while this
    // lock is held.
    if (!builtin_) builtin_ = BuiltinDictionaries::build(lists_, [this] { return loading_stopped_.load(); });
    builtin = builtin_;
  }
  // Readers still holding the previous snapshot keep it alive through their own pointer.
  current_.store(std::make_shared<const DictionarySnapshot>(std::move(builtin), user_dictionaries()));
}

UserDictionaries Dictionaries::user_dictionaries() const {
  return {read_user_dictionary(paths_.en), read_user_dictionary(paths_.ru)};
}

Dictionaries::FileNotes Dictionaries::user_dictionary_file_notes() const {
  const auto note = [](const std::filesystem::path& path) {
    const Result<UserDictionaryContent> content = read_user_dictionary_to_change(path);
    if (!content) return FileNote{content.error(), false, std::nullopt};
    const auto form = text_form_name(content->form);
    return FileNote{std::nullopt, !content->foreign_lines.empty(),
                    form ? std::optional<std::string>(*form) : std::nullopt};
  };
  return {note(paths_.en), note(paths_.ru)};
}

namespace {

struct WordRequest {
  Language language;
  std::string word;
};

// The word is checked before the language, so "!!!" under any language
// reports the missing letters.
Result<WordRequest> check_word_request(std::string_view lang, std::string_view word) {
  // Tested on the trimmed text, so a line break that trimming strips does not count against the
  // word.
  if (unicode::trim(word).find('\n') != std::string_view::npos) return fail(std::string(kWordOnOneLineError));
  std::optional<std::string> normalized = normalize_dictionary_word(word);
  if (!normalized) return fail(std::string(kWordNeedsLettersError));
  const std::optional<Language> language = parse_language(lang);
  if (!language) return fail(std::string(kUnknownLanguageError));
  return WordRequest{*language, std::move(*normalized)};
}

}  // namespace

Result<UserDictionaries> Dictionaries::edit_user_dictionary(std::string_view lang, std::string_view word,
                                                            const WordListEdit& edit) {
  const Result<WordRequest> request = check_word_request(lang, word);
  if (!request) return fail(request.error());

  // Held from the read to the publish: otherwise two edits could start from the same list and the
  // later save would lose the earlier word.
  const std::lock_guard lock(update_mutex_);
  const std::filesystem::path& path = user_dictionary_path(request->language);
  Result<UserDictionaryContent> content = read_user_dictionary_to_change(path);
  if (!content) return fail(content.error());
  // When the edit reports no change the file is left alone, yet the snapshot is still rebuilt,
  // which also picks up changes made to the files from outside.
  if (edit(content->words, request->word)) {
    if (Status saved = save_user_dictionary(path, std::move(content->words), content->foreign_lines, content->form);
        !saved) {
      return fail(saved.error());
    }
  }
  publish_from_files();
  return user_dictionaries();
}

Result<UserDictionaries> Dictionaries::add_user_word(std::string_view lang, std::string_view word) {
  return edit_user_dictionary(lang, word, [](std::vector<std::string>& words, const std::string& normalized) {
    // A word already listed is no error: the caller gets the current lists back.
    if (std::find(words.begin(), words.end(), normalized) != words.end()) return false;
    words.push_back(normalized);
    return true;
  });
}

Result<UserDictionaries> Dictionaries::remove_user_word(std::string_view lang, std::string_view word) {
  return edit_user_dictionary(lang, word, [](std::vector<std::string>& words, const std::string& normalized) {
    // Removes every equal entry, and asks for a save even when none was found.
    std::erase(words, normalized);
    return true;
  });
}

}  // namespace velutrin::autoswitch

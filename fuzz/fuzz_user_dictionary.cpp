// A user dictionary file of any bytes: its words are words (normalised, one
// a line), and saving them and reading them back gives the same words. An
// edit's save, with the lines that are no text and the file's encoding,
// reads back as it was and is stable.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "autoswitch/user_dictionary_file.h"
#include "fuzz_check.h"

namespace {

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  namespace fs = std::filesystem;
  static const fs::path folder = [] {
    const fs::path made = fs::temp_directory_path() / ("velutrin-fuzz-dictionary-" + std::to_string(::getpid()));
    fs::create_directories(made);
    return made;
  }();
  const fs::path file = folder / "en_user.txt";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
  const auto words = autoswitch::read_user_dictionary(file);
  for (const auto& word : words) {
    fuzz::check(autoswitch::normalize_dictionary_word(word) == word, "every word read is a normalised word");
  }
  // An edit saves the words with the lines that are no text, in the form the
  // file came in; reading that back gives the same words, the same lines and
  // the same form, and saving it again writes the same bytes.
  const auto content = autoswitch::read_user_dictionary_to_change(file);
  if (content) {
    fuzz::check(content->words == words, "a file read to change holds the words it lists");
    fuzz::check(autoswitch::save_user_dictionary(file, content->words, content->foreign_lines, content->form).has_value(),
                "what was read can be saved");
    const std::string saved = read_bytes(file);
    const auto again = autoswitch::read_user_dictionary_to_change(file);
    fuzz::check(again.has_value(), "a saved file can be changed again");
    fuzz::check(again->words == content->words, "saved words read back as saved");
    fuzz::check(again->foreign_lines == content->foreign_lines, "the lines that are no text come back as they were");
    fuzz::check(again->form == content->form, "the file keeps its encoding");
    fuzz::check(autoswitch::read_user_dictionary(file) == words, "the saved file lists the same words");
    fuzz::check(autoswitch::save_user_dictionary(file, again->words, again->foreign_lines, again->form).has_value(),
                "a saved file can be saved again");
    fuzz::check(read_bytes(file) == saved, "saving what was saved writes the same bytes");
  }
  fuzz::check(autoswitch::save_user_dictionary(file, words).has_value(), "the words read can be saved");
  fuzz::check(autoswitch::read_user_dictionary(file) == words, "saved words read back as saved");
  return 0;
}

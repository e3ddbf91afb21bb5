// A user dictionary file of any bytes: its words are words (normalised, one
// a line), and saving them and reading them back gives the same words.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "autoswitch/user_dictionary_file.h"
#include "fuzz_check.h"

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
  fuzz::check(autoswitch::save_user_dictionary(file, words).has_value(), "the words read can be saved");
  fuzz::check(autoswitch::read_user_dictionary(file) == words, "saved words read back as saved");
  return 0;
}

// Accuracy of auto-switching on running text, with the built-in word lists
// (or candidate lists given on the command line):
//
//   autoswitch_accuracy [--top N] [--en-list FILE] [--ru-list FILE] CORPUS...
//
// Each corpus is a file of "word TAB count" lines in any mix of languages.
// Prints the load time and memory of the lists, then per language, weighted
// by count: the share of words that switch although typed in the right
// layout (false switches), the share that switch back when typed in the
// wrong one (recall), the share that could at most (the rest type
// punctuation in the other layout), and the most frequent errors of both
// kinds.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "autoswitch/builtin_word_lists.h"
#include "common/file_read.h"
#include "common/utf.h"
#include "switch_accuracy.h"

namespace velutrin::autoswitch {
namespace {

struct Options {
  std::size_t top = 20;
  std::string en_list;
  std::string ru_list;
  std::vector<std::string> corpora;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool has_value = i + 1 < argc;
    if (argument == "--top" && has_value) {
      options.top = std::strtoul(argv[++i], nullptr, 10);
    } else if (argument == "--en-list" && has_value) {
      options.en_list = argv[++i];
    } else if (argument == "--ru-list" && has_value) {
      options.ru_list = argv[++i];
    } else if (argument.starts_with("--")) {
      return std::nullopt;
    } else {
      options.corpora.push_back(argument);
    }
  }
  if (options.corpora.empty()) return std::nullopt;
  return options;
}

std::optional<std::string> read_text(const std::string& path) {
  auto text = read_file(path);
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().c_str());
    return std::nullopt;
  }
  return std::move(*text);
}

// Words of every corpus by language, counts of a word summed over the files.
std::optional<std::map<Language, std::vector<CorpusWord>>> read_corpora(const std::vector<std::string>& paths) {
  std::map<Language, std::map<std::string, std::uint64_t>> counts;
  for (const std::string& path : paths) {
    const auto text = read_text(path);
    if (!text) return std::nullopt;
    for (const std::string_view line : split_word_list(*text)) {
      const std::size_t tab = line.find('\t');
      std::uint64_t count = 0;
      if (tab == std::string_view::npos ||
          std::from_chars(line.data() + tab + 1, line.data() + line.size(), count).ec != std::errc{}) {
        continue;
      }
      const std::string_view word = line.substr(0, tab);
      if (const auto language = corpus_word_language(word)) counts[*language][std::string(word)] += count;
    }
  }
  std::map<Language, std::vector<CorpusWord>> words;
  for (const auto& [language, table] : counts) {
    for (const auto& [word, count] : table) words[language].push_back({word, count});
  }
  return words;
}

// The text padded with spaces to `width` characters (printf pads bytes).
std::string padded(std::string text, std::size_t width) {
  const std::size_t characters = utf8_to_utf32(text).size();
  if (characters < width) text.append(width - characters, ' ');
  return text;
}

void print_words(const char* title, const std::vector<ScoredWord>& words, std::uint64_t total, std::size_t top) {
  std::printf("  %s:\n", title);
  for (std::size_t i = 0; i < words.size() && i < top; ++i) {
    const ScoredWord& w = words[i];
    std::printf("    %s typed %s -> %s %7llu  %.3f%%\n", padded(w.word, 16).c_str(), padded(w.typed, 16).c_str(),
                padded(w.result.empty() ? "(none)" : w.result, 16).c_str(), static_cast<unsigned long long>(w.count),
                100.0 * double(w.count) / double(total));
  }
}

void print_accuracy(Language language, const LanguageAccuracy& accuracy, std::size_t top) {
  const bool english = language == Language::en;
  std::printf("%s text: %llu words (%llu distinct)\n", english ? "English" : "Russian",
              static_cast<unsigned long long>(accuracy.words), static_cast<unsigned long long>(accuracy.distinct));
  std::printf("  false switches (typed in the %s layout, switched): %.3f%%\n", english ? "English" : "Russian",
              100.0 * accuracy.false_switch_share());
  std::printf("  recall (typed in the %s layout, switched back): %.2f%%\n", english ? "Russian" : "English",
              100.0 * accuracy.recall());
  std::printf("  recall ceiling (other-layout form is letters only): %.2f%%\n", 100.0 * accuracy.recall_ceiling());
  print_words("most frequent false switches", accuracy.false_switch_words, accuracy.words, top);
  print_words("most frequent misses", accuracy.missed_words, accuracy.words, top);
}

// Resident set size, from /proc (this benchmark runs on Linux).
double resident_megabytes() {
  const auto statm = read_file("/proc/self/statm");
  if (!statm) return 0;
  const std::size_t space = statm->find(' ');
  double pages = 0;
  if (space != std::string::npos) pages = std::strtod(statm->c_str() + space + 1, nullptr);
  return pages * 4096.0 / 1e6;
}

// A candidate list replaces a built-in one; the text lives as long as the
// dictionaries that point into it.
std::string_view list_or_builtin(const std::string& path, std::string_view builtin) {
  if (path.empty()) return builtin;
  static std::vector<std::unique_ptr<std::string>> kept;
  const auto text = read_text(path);
  if (!text) std::exit(2);
  kept.push_back(std::make_unique<std::string>(*text));
  return *kept.back();
}

int run(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::fputs("usage: autoswitch_accuracy [--top N] [--en-list FILE] [--ru-list FILE] CORPUS...\n", stderr);
    return 2;
  }
  const auto corpora = read_corpora(options->corpora);
  if (!corpora) return 1;
  const BuiltinWordLists builtin = builtin_word_lists();
  const BuiltinWordLists lists{list_or_builtin(options->en_list, builtin.en),
                               list_or_builtin(options->ru_list, builtin.ru)};
  const double resident_before = resident_megabytes();
  const auto start = std::chrono::steady_clock::now();
  auto builtin_sets = BuiltinDictionaries::build(lists);
  const std::chrono::duration<double, std::milli> load_time = std::chrono::steady_clock::now() - start;
  std::printf("Word lists: %zu English and %zu Russian bytes; loaded in %.0f ms, %.1f MB resident\n", lists.en.size(),
              lists.ru.size(), load_time.count(), resident_megabytes() - resident_before);
  const DictionarySnapshot dictionaries(std::move(builtin_sets), UserDictionaries{});
  for (const auto& [language, words] : *corpora) {
    print_accuracy(language, measure_accuracy(dictionaries, words), options->top);
  }
  return 0;
}

}  // namespace
}  // namespace velutrin::autoswitch

int main(int argc, char** argv) { return velutrin::autoswitch::run(argc, argv); }

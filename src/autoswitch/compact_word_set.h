// An immutable set of short texts that costs little more than the texts
// themselves: entries are views into one block of text (the embedded word
// list, or a block the set owns), indexed by an open-addressing table of
// 64-bit slots that hold offset, length and a hash tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velutrin::autoswitch {

// Asked between the steps of a long build (the built-in lists take seconds
// on a busy machine): true ends the build early, and keeps answering true.
using StopRequested = std::function<bool()>;
// How many entries a build handles between two questions: well under a
// millisecond of work.
inline constexpr std::size_t kEntriesPerStopCheck = 4096;

// Copies of `words` in one owned block of text, and views of each into it.
struct OwnedWords {
  std::shared_ptr<const std::string> text;
  std::vector<std::string_view> views;

  [[nodiscard]] static OwnedWords copy(std::span<const std::string> words);
};

class CompactWordSet {
 public:
  CompactWordSet() = default;

  // A set of `entries`, each a view that lies inside `base`. `owner` keeps
  // `base` alive when the set does not point into static data. Empty entries
  // and entries longer than 255 bytes are skipped; repeats are kept once.
  // `stop` is asked every few thousand entries; once it says stop, the set
  // comes back unfinished, for the caller to drop.
  [[nodiscard]] static CompactWordSet build(std::string_view base, std::span<const std::string_view> entries,
                                            std::shared_ptr<const std::string> owner = nullptr,
                                            const StopRequested& stop = {});

  // A set that owns its text: the given words, copied.
  [[nodiscard]] static CompactWordSet from_words(std::span<const std::string> words);

  [[nodiscard]] bool contains(std::string_view entry) const;
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::size_t memory_bytes() const { return slots_.size() * sizeof(std::uint64_t); }

  // Visits every entry, in no particular order.
  template <class Visitor>
  void for_each(Visitor&& visit) const {
    for (const std::uint64_t slot : slots_) {
      if (slot != 0) visit(entry_of(slot));
    }
  }

 private:
  [[nodiscard]] std::string_view entry_of(std::uint64_t slot) const;
  void insert(std::string_view entry);

  std::shared_ptr<const std::string> owner_;
  std::string_view base_;
  std::vector<std::uint64_t> slots_;
  std::uint64_t mask_{0};
  std::size_t size_{0};
};

}  // namespace velutrin::autoswitch

/*
 * Builds and searches an open-addressing hash table whose slots point at pieces of one text block.
 * build sizes the table, inserts the entries and starts over with a smaller table when repeats
 * leave it far too large; from_words first copies its words into a block that the set then shares
 * in owning. Insertion and lookup hash alike and probe one slot at a time from the same start, so
 * a lookup may give up at the first empty slot. That works because entries are not removed and the
 * table keeps free slots.
 */
#include "autoswitch/compact_word_set.h"

#include <bit>
#include <cstring>

namespace velutrin::autoswitch {
namespace {

// Slot layout: bits 0 to 39 hold the offset, 40 to 47 the length, 48 to 63 the tag. Stored lengths
// are at least 1, so a slot of 0 can mean empty.
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << 40U) - 1U;
constexpr unsigned kLengthShift = 40U;
constexpr unsigned kTagShift = 48U;
constexpr std::size_t kMaxEntryBytes = 255;

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 31U;
  h *= 0x7FB5D329728EA185ULL;
  h ^= h >> 27U;
  h *= 0x81DADEF4BC2DD44DULL;
  h ^= h >> 33U;
  return h;
}

std::uint64_t hash_text(std::string_view text) {
  // The length seeds the hash because the tail is padded with zero bytes, which alone would not
  // tell a short text from one ending in zeros.
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ text.size();
  std::size_t pos = 0;
  for (; pos + 8 <= text.size(); pos += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + pos, 8);
    h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29U;
  }
  std::uint64_t tail = 0;
  if (pos < text.size()) std::memcpy(&tail, text.data() + pos, text.size() - pos);
  return mix(h ^ tail);
}

// Room for `count` entries with the table at most about 70 % full.
std::size_t capacity_for(std::size_t count) {
  // For 100 entries this wants 158 and gives 256. The result is a power of two, as masking with
  // size - 1 requires, and is 8 even for no entries.
  const std::size_t wanted = count + count / 2 + 8;
  return std::bit_ceil(wanted);
}

}  // namespace

CompactWordSet CompactWordSet::build(std::string_view base, std::span<const std::string_view> entries,
                                     std::shared_ptr<const std::string> owner, const StopRequested& stop) {
  CompactWordSet set;
  set.owner_ = std::move(owner);
  set.base_ = base;
  set.slots_.assign(capacity_for(entries.size()), 0);
  set.mask_ = set.slots_.size() - 1;
  for (std::size_t at = 0; at < entries.size(); ++at) {
    if (at % kEntriesPerStopCheck == 0 && stop && stop()) return set;
    set.insert(entries[at]);
  }
  // Many repeats (prefix sets): build again at the size the distinct entries need.
  if (capacity_for(set.size_) < set.slots_.size() / 2) {
    // With 10,000 entries of which 1,000 differ, 16,384 slots shrink to 2,048. The second pass has
    // no repeats, so it cannot come back here.
    std::vector<std::string_view> distinct;
    distinct.reserve(set.size_);
    set.for_each([&](std::string_view entry) { distinct.push_back(entry); });
    return build(base, distinct, std::move(set.owner_), stop);
  }
  return set;
}

OwnedWords OwnedWords::copy(std::span<const std::string> words) {
  auto text = std::make_shared<std::string>();
  std::size_t total = 0;
  for (const std::string& word : words) total += word.size();
  text->reserve(total);
  for (const std::string& word : words) *text += word;
  OwnedWords owned;
  owned.views.reserve(words.size());
  std::size_t offset = 0;
  // Taken only after the last append, since growing the text could move it and leave the views
  // dangling.
  const std::string_view base = *text;
  for (const std::string& word : words) {
    owned.views.push_back(base.substr(offset, word.size()));
    offset += word.size();
  }
  owned.text = std::move(text);
  return owned;
}

CompactWordSet CompactWordSet::from_words(std::span<const std::string> words) {
  OwnedWords owned = OwnedWords::copy(words);
  return build(*owned.text, owned.views, owned.text);
}

std::string_view CompactWordSet::entry_of(std::uint64_t slot) const {
  const std::size_t offset = slot & kOffsetMask;
  const std::size_t length = (slot >> kLengthShift) & 0xFFU;
  return base_.substr(offset, length);
}

void CompactWordSet::insert(std::string_view entry) {
  if (entry.empty() || entry.size() > kMaxEntryBytes) return;
  const std::uint64_t h = hash_text(entry);
  const std::uint64_t tag = h >> kTagShift;
  // Meaningful only when the entry points into base_; an equal text stored elsewhere would give a
  // wrong offset.
  const auto offset = static_cast<std::uint64_t>(entry.data() - base_.data());
  const std::uint64_t packed = offset | (std::uint64_t{entry.size()} << kLengthShift) | (tag << kTagShift);
  for (std::uint64_t index = h & mask_;; index = (index + 1) & mask_) {
    std::uint64_t& slot = slots_[index];
    if (slot == 0) {
      slot = packed;
      ++size_;
      return;
    }
    // The tag spares most text comparisons, but different texts can share one, so the bytes
    // decide.
    if ((slot >> kTagShift) == tag && entry_of(slot) == entry) return;
  }
}

bool CompactWordSet::contains(std::string_view entry) const {
  // A default-constructed set has no slots at all, so the size test must come before the probing.
  if (size_ == 0 || entry.empty() || entry.size() > kMaxEntryBytes) return false;
  const std::uint64_t h = hash_text(entry);
  const std::uint64_t tag = h >> kTagShift;
  const std::uint64_t length = entry.size();
  for (std::uint64_t index = h & mask_;; index = (index + 1) & mask_) {
    const std::uint64_t slot = slots_[index];
    if (slot == 0) return false;
    if ((slot >> kTagShift) == tag && ((slot >> kLengthShift) & 0xFFU) == length && entry_of(slot) == entry) {
      return true;
    }
  }
}

}  // namespace velutrin::autoswitch

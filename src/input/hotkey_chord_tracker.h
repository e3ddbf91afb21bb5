// The recogniser of one hotkey chord in the stream of key events: it keeps
// the keys it believes held, fires once per press of the chord and reports
// its release. It runs inside the keyboard hook callback, so it never waits
// for anything but its own short lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "input/hotkey_chord.h"
#include "input/packed_key_event.h"

namespace velutrin::input {

enum class ChordMatch : std::uint8_t { none = 0, fired = 1, released = 2 };

class HotkeyChordTracker {
 public:
  // A held key: the low byte of its scan code and its virtual key.
  using HeldKey = std::pair<std::uint32_t, platform::VirtualKey>;

  struct Snapshot {
    std::vector<HeldKey> held;
    bool ctrl{false};
    bool alt{false};
    bool shift{false};
    bool win{false};
    bool fired{false};
  };

  // Notes a key event in the held set (the tracker is created when absent).
  void track_held_key(PackedKeyEvent event);
  // Tracks the event and says whether the chord fired, was released, or neither.
  ChordMatch match(const HotkeyChord& chord, PackedKeyEvent event);
  // Forgets everything: the tracker is absent until its next use.
  void reset();

  // What the tracker holds now; nothing while it is absent.
  [[nodiscard]] std::optional<Snapshot> snapshot() const;

 private:
  static void track_locked(Snapshot& state, PackedKeyEvent event);

  mutable std::mutex mutex_;
  std::optional<Snapshot> state_;
};

// The operations under their conventional names.
inline void track_held_key(HotkeyChordTracker& tracker, PackedKeyEvent event) { tracker.track_held_key(event); }
inline ChordMatch match_hotkey_chord(HotkeyChordTracker& tracker, const HotkeyChord& chord, PackedKeyEvent event) {
  return tracker.match(chord, event);
}

}  // namespace velutrin::input

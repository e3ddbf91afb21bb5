// The values the program writes into the extra-information field of every
// input event it injects, so that its own keyboard hook recognises them and
// lets them pass untouched. Other software could copy them; all it would gain
// is that the program skips its own processing of that event.
#pragma once

#include <cstdint>

namespace velutrin::input {

// Every injection of the program except the auto-switching re-typing.
inline constexpr std::uint64_t OWN_INPUT_MARKER = 0x564C5452'494E4A31ULL;  // "VLTRINJ1"
// The auto-switching engine's re-typing; stored zero-extended.
inline constexpr std::uint32_t AUTOSWITCH_INPUT_MARKER = 0x56415357U;  // "VASW"

// The user's own keys that were held back during a re-typing and are sent
// again afterwards. They are processed as typed keys everywhere; only the
// hold-back step tells them apart, so that keys typed meanwhile wait until
// every replayed key has come back through the hook.
inline constexpr std::uint64_t REPLAY_INPUT_MARKER = 0x564C5452'5245504CULL;  // "VLTRREPL"
// The same for keys held back while a remapped shortcut was typed. The two
// holds nest (a shortcut's turn may wait for a re-typing, a re-typing may
// hold keys a shortcut's hold sent again), and each must know its own keys
// coming back from the other's, which are the user's typed keys to it.
inline constexpr std::uint64_t SHORTCUT_REPLAY_MARKER = 0x564C5452'5348524CULL;  // "VLTRSHRL"

// Keys the user typed that a hold of the program sent again.
[[nodiscard]] constexpr bool is_replayed_input(std::uint64_t extra_info) {
  return extra_info == REPLAY_INPUT_MARKER || extra_info == SHORTCUT_REPLAY_MARKER;
}

// The last event of a shortcut the program typed as several events while
// the user's keys wait: when the hook sees it, the whole shortcut has gone
// through, and the keys that waited may follow.
inline constexpr std::uint64_t SHORTCUT_END_MARKER = 0x564C5452'454E4453ULL;  // "VLTRENDS"

static_assert(OWN_INPUT_MARKER != 0 && AUTOSWITCH_INPUT_MARKER != 0 && REPLAY_INPUT_MARKER != 0);
static_assert(SHORTCUT_END_MARKER != OWN_INPUT_MARKER && SHORTCUT_END_MARKER != REPLAY_INPUT_MARKER);
static_assert(OWN_INPUT_MARKER != std::uint64_t{AUTOSWITCH_INPUT_MARKER});
static_assert(REPLAY_INPUT_MARKER != OWN_INPUT_MARKER && REPLAY_INPUT_MARKER != std::uint64_t{AUTOSWITCH_INPUT_MARKER});
static_assert(SHORTCUT_REPLAY_MARKER != REPLAY_INPUT_MARKER && SHORTCUT_REPLAY_MARKER != OWN_INPUT_MARKER &&
              SHORTCUT_REPLAY_MARKER != SHORTCUT_END_MARKER &&
              SHORTCUT_REPLAY_MARKER != std::uint64_t{AUTOSWITCH_INPUT_MARKER});

// The key a hold of the program sends last, as a key-up with its own replay
// marker, to learn when everything it sent before has passed the hooks: the
// system offers events to the hooks one at a time, in the order they came. No
// keyboard has the key, so it starts and lets go of nothing.
inline constexpr std::uint16_t RETURN_MARK_KEY = 0xE8;

// True when an event's extra information says the program injected it.
[[nodiscard]] constexpr bool is_own_input(std::uint64_t extra_info) {
  return extra_info == OWN_INPUT_MARKER || extra_info == std::uint64_t{AUTOSWITCH_INPUT_MARKER} ||
         extra_info == SHORTCUT_END_MARKER;
}

}  // namespace velutrin::input

// The user's manual override, a quick double tap of Shift: convert the word
// being typed, or else revert the last commit (at most 20 s old, in the same
// window), or else toggle the layout. A word converted by hand twice in one
// day is offered to the user dictionary once typing has paused; the tally
// lives in a small state file so that it survives a restart the same day.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "autoswitch/dictionaries.h"
#include "autoswitch/engine_log.h"
#include "autoswitch/engine_worker.h"
#include "autoswitch/focus_probe.h"
#include "autoswitch/language.h"
#include "common/clock.h"
#include "common/result.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "platform/input_ports.h"

namespace velutrin::autoswitch {

class AutoswitchEngine;

// What the learn-word question needs beyond the keyboard. With no state
// file the conversions are neither counted nor asked about.
struct LearnWordPorts {
  std::filesystem::path state_file;
  // The local calendar date, "YYYY-MM-DD".
  std::function<std::string()> today;
  std::function<std::string()> ui_language;
  // Adds a normalised word to the user dictionary of the language.
  std::function<Status(Language, std::string_view)> add_user_word;
  // A window of the program's own to own the question (0: none); never
  // another program's window, which the box would disable.
  std::function<platform::Hwnd()> owner_window;
};

// How long a commit stays revertible by double Shift.
inline constexpr Millis kRevertWindow{20'000};
// The question waits for this much quiet typing, and gives up once 3 whole
// seconds have passed without it.
inline constexpr Millis kPromptIdle{250};
inline constexpr Millis kPromptPoll{40};
inline constexpr Millis kPromptPatience{3000};

struct ManualConversionPorts {
  AutoswitchEngine& engine;
  platform::InputPorts input;
  const Clock& clock;
  Sleeper& sleeper;
  Spawner& spawner;
  const Dictionaries& dictionaries;
  EngineLog& log;
  std::function<void(std::string_view)> track_event;
  LearnWordPorts learn_word;
};

class ManualConversion {
 public:
  explicit ManualConversion(ManualConversionPorts ports);
  // A question still open is answered No, and its answer not kept, so the
  // program can end while the box is up.
  ~ManualConversion();
  ManualConversion(const ManualConversion&) = delete;
  ManualConversion& operator=(const ManualConversion&) = delete;

  // The double-Shift action, on the engine's worker: any fault is caught
  // here, and the pending flag is cleared in every case.
  void run();

  // Counts one manual conversion of `word` into the language `lang` ("en",
  // "ru", or the script of a word that is neither) and schedules the
  // question on the second one of the day; only "en" and "ru" are counted.
  void record_conversion(const std::string& word, std::string_view lang);

 private:
  void handle();
  void track(std::string_view name);
  [[nodiscard]] std::string today() const;
  void poll_prompt(std::string word, Language lang, Millis started);
  // True when the word is settled for today (asked, added or not needing a question).
  bool ask(const std::string& word, Language lang);
  void save_result(const std::string& word, Language lang, bool prompted);

  ManualConversionPorts ports_;
  FocusProbe probe_;
  // The state file's read-modify-write; taken before scheduled_mutex_.
  std::mutex state_mutex_;
  std::mutex scheduled_mutex_;
  std::set<std::string> scheduled_;
  std::atomic<bool> stopping_{false};
  // The prompt worker's thread while its box is open, else 0.
  std::atomic<platform::ThreadId> asking_thread_{0};
  // The question waits and shows its box here, never on the engine's worker.
  EngineWorker prompt_worker_;
};

}  // namespace velutrin::autoswitch

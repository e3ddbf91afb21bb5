// What a page host does when a process behind its web views fails, decided
// apart from the web view so the rules can be held to a table of cases.
//
// A page whose render process stops answering is usually busy: a long script
// in the AI editor holds it while the user's text sits in it. The web view
// repeats that report every few seconds for as long as the page is busy, so
// the page is left alone and loaded again only once it has stayed silent
// past a limit. A render process that ended leaves a dead page: it is loaded
// again, unless it keeps dying, when it is left as it is. The browser process
// ends with every web view; it is started again after a pause that grows with
// each start that fails at once, and after a few the host gives up and says
// so. Other processes (GPU, utilities, a frame's own renderer) the web view
// mends itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "common/clock.h"

namespace velutrin::platform {

enum class PageProcessFailure : std::uint8_t {
  render_exited,        // the page's render process ended (crashed, killed, out of memory)
  render_unresponsive,  // the page's render process does not answer; repeated while it stays so
  frame_render_exited,  // a frame's own render process ended; the web view mends it
  browser_exited,       // the browser process ended, and every web view with it
  other,                // GPU, utility and other helper processes: the web view restarts them
};

enum class PageProcessAction : std::uint8_t {
  none,             // leave the page as it is
  reload_page,      // load the page's entry again
  stop_reloading,   // the page keeps dying: leave it, and say so once
  restart_browser,  // the host starts a new browser process (see BrowserRestarts)
};

// A page silent this long has hung for good: it is loaded again.
inline constexpr Millis page_unresponsive_limit{45'000};
// The web view repeats its report every few seconds while the page is busy;
// a longer gap means the page answered in between and a new hang began.
inline constexpr Millis page_unresponsive_report_gap{15'000};
// A page whose render process ended this many times within the window is
// not loaded again.
inline constexpr std::size_t page_reloads_allowed = 3;
inline constexpr Millis page_reload_window{60'000};

// One page window's failures, in the order the web view reports them.
class PageFailureWatch {
 public:
  [[nodiscard]] PageProcessAction on_failure(PageProcessFailure kind, Millis now) {
    switch (kind) {
      case PageProcessFailure::render_unresponsive: return on_unresponsive(now);
      case PageProcessFailure::render_exited: return on_render_exited(now);
      case PageProcessFailure::browser_exited:
        hang_started_.reset();
        return PageProcessAction::restart_browser;
      case PageProcessFailure::frame_render_exited:
      case PageProcessFailure::other: return PageProcessAction::none;
    }
    return PageProcessAction::none;
  }

  // The page answered (a message from it, a finished load): it is not hung.
  void on_page_alive() { hang_started_.reset(); }

 private:
  PageProcessAction on_unresponsive(Millis now) {
    if (given_up_) return PageProcessAction::none;
    if (!hang_started_ || now - last_report_ > page_unresponsive_report_gap) hang_started_ = now;
    last_report_ = now;
    if (now - *hang_started_ < page_unresponsive_limit) return PageProcessAction::none;
    return reload(now);
  }

  PageProcessAction on_render_exited(Millis now) {
    if (given_up_) return PageProcessAction::none;
    return reload(now);
  }

  PageProcessAction reload(Millis now) {
    hang_started_.reset();
    while (!reloads_.empty() && now - reloads_.front() >= page_reload_window) reloads_.pop_front();
    if (reloads_.size() >= page_reloads_allowed) {
      given_up_ = true;
      return PageProcessAction::stop_reloading;
    }
    reloads_.push_back(now);
    return PageProcessAction::reload_page;
  }

  std::optional<Millis> hang_started_;
  Millis last_report_{0};
  std::deque<Millis> reloads_;  // recent reloads, oldest first
  bool given_up_{false};
};

// The pauses before the browser process is started again: each start that
// fails before any page has loaded on it waits twice as long as the one
// before, and after the last the host gives up.
inline constexpr Millis browser_restart_first_pause{1'000};
inline constexpr std::size_t browser_restarts_allowed = 4;

// The host's browser process, in the order its failures are reported.
class BrowserRestarts {
 public:
  struct Decision {
    bool give_up{false};
    Millis pause{0};  // before the next start, when not giving up
  };

  // The browser process ended, or a new one could not be started.
  [[nodiscard]] Decision on_browser_failed() {
    if (given_up_ || failures_ >= browser_restarts_allowed) {
      given_up_ = true;
      return {true, Millis{0}};
    }
    const Millis pause = browser_restart_first_pause * (1LL << failures_);
    ++failures_;
    return {false, pause};
  }

  // A page loaded on the running browser process: it started well, and the
  // next failure starts the count again.
  void on_browser_working() {
    if (!given_up_) failures_ = 0;
  }

  [[nodiscard]] bool given_up() const { return given_up_; }

 private:
  std::size_t failures_{0};  // starts that failed one after the other
  bool given_up_{false};
};

// What leaves page windows blank for good, which the user is told of: the
// log alone explains nothing to someone looking at an empty window.
enum class PageWindowsTrouble : std::uint8_t {
  page_keeps_stopping,    // a page's render process kept ending: its window is left as it is
  windows_left_blank,     // a window's web view could not be set up (its browser died meanwhile)
  browser_keeps_failing,  // the browser ended at every start: the host gave up, every window is blank
};

// Whether to tell the user of a trouble now. Each kind is told once a run:
// a second page that keeps stopping, or several windows left blank by one
// dying browser, add nothing the first box did not say. The browser's
// give-up speaks for every window, so nothing is told after it.
class PageTroubleNotices {
 public:
  [[nodiscard]] bool should_tell(PageWindowsTrouble trouble) {
    if (browser_gave_up_) return false;
    const auto bit = static_cast<std::uint8_t>(1U << static_cast<unsigned>(trouble));
    if ((told_ & bit) != 0) return false;
    told_ = static_cast<std::uint8_t>(told_ | bit);
    browser_gave_up_ = trouble == PageWindowsTrouble::browser_keeps_failing;
    return true;
  }

 private:
  std::uint8_t told_{0};
  bool browser_gave_up_{false};
};

}  // namespace velutrin::platform

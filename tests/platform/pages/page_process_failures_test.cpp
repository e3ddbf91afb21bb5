// What a page host does when the processes behind its web views fail, as a
// table of reports in the order the web view makes them. Only real Windows
// runs the web view that reports them; these are the decisions the Windows
// host acts on.
#include "platform/page_process_failures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velutrin::platform {
namespace {

using enum PageProcessFailure;
using Action = PageProcessAction;

struct Report {
  long long at_ms;
  PageProcessFailure kind;
  Action expected;
};
struct PageCase {
  std::string name;
  std::vector<Report> reports;
  std::vector<long long> alive_at_ms{};  // the page answered (a message, a finished load)
};

TEST(PageFailureWatch, ActsOnEachReportInTurn) {
  const std::vector<PageCase> cases{
      {"a busy page reported every 5 s is left alone for 45 s, then loaded again",
       {{0, render_unresponsive, Action::none},
        {5'000, render_unresponsive, Action::none},
        {20'000, render_unresponsive, Action::none},
        {35'000, render_unresponsive, Action::none},
        {44'999, render_unresponsive, Action::none},
        {45'000, render_unresponsive, Action::reload_page},
        // a fresh hang after the reload starts its own count
        {50'000, render_unresponsive, Action::none}}},
      {"a page that answered in between is not reloaded for the older silence",
       {{0, render_unresponsive, Action::none},
        {10'000, render_unresponsive, Action::none},
        {50'000, render_unresponsive, Action::none}},
       {30'000}},
      {"a gap in the reports longer than their rhythm starts a new hang",
       {{0, render_unresponsive, Action::none},
        {10'000, render_unresponsive, Action::none},
        {40'000, render_unresponsive, Action::none},
        {50'000, render_unresponsive, Action::none},
        {60'000, render_unresponsive, Action::none},
        {70'000, render_unresponsive, Action::none},
        {84'999, render_unresponsive, Action::none},
        {85'000, render_unresponsive, Action::reload_page}}},
      {"a page whose render process ended is loaded again at once",
       {{0, render_exited, Action::reload_page}}},
      {"a crash during a hang reloads at once and ends the hang",
       {{0, render_unresponsive, Action::none},
        {5'000, render_exited, Action::reload_page},
        {10'000, render_unresponsive, Action::none},
        {50'000, render_unresponsive, Action::none}}},
      {"a page that keeps dying is loaded three times a minute, then left and said once",
       {{0, render_exited, Action::reload_page},
        {10'000, render_exited, Action::reload_page},
        {20'000, render_exited, Action::reload_page},
        {30'000, render_exited, Action::stop_reloading},
        {40'000, render_exited, Action::none},
        {200'000, render_unresponsive, Action::none}}},
      {"crashes far apart are each loaded again",
       {{0, render_exited, Action::reload_page},
        {30'000, render_exited, Action::reload_page},
        {61'000, render_exited, Action::reload_page},
        {80'000, render_exited, Action::reload_page},
        {125'000, render_exited, Action::reload_page}}},
      {"what the web view mends itself is left to it",
       {{0, frame_render_exited, Action::none}, {1'000, other, Action::none}}},
      {"the browser process's end goes to the host",
       {{0, render_unresponsive, Action::none},
        {1'000, browser_exited, Action::restart_browser},
        // the hang died with it
        {40'000, render_unresponsive, Action::none},
        {50'000, render_unresponsive, Action::none}}},
  };
  for (const auto& each : cases) {
    PageFailureWatch watch;
    std::size_t alive = 0;
    for (std::size_t i = 0; i < each.reports.size(); ++i) {
      const Report& report = each.reports[i];
      while (alive < each.alive_at_ms.size() && each.alive_at_ms[alive] <= report.at_ms) {
        watch.on_page_alive();
        ++alive;
      }
      EXPECT_EQ(watch.on_failure(report.kind, Millis{report.at_ms}), report.expected)
          << each.name << ", report " << i << " at " << report.at_ms << " ms";
    }
  }
}

TEST(BrowserRestarts, EachStartThatFailsWaitsTwiceAsLongAndTheFifthGivesUp) {
  BrowserRestarts restarts;
  const std::vector<long long> pauses{1'000, 2'000, 4'000, 8'000};
  for (const long long pause : pauses) {
    const auto decision = restarts.on_browser_failed();
    EXPECT_FALSE(decision.give_up);
    EXPECT_EQ(decision.pause, Millis{pause});
  }
  EXPECT_TRUE(restarts.on_browser_failed().give_up);
  EXPECT_TRUE(restarts.given_up());
  // Given up is final: a page cannot load on a browser that is not started.
  restarts.on_browser_working();
  EXPECT_TRUE(restarts.on_browser_failed().give_up);
}

TEST(BrowserRestarts, ABrowserThatServedAPageStartsTheCountAgain) {
  BrowserRestarts restarts;
  EXPECT_EQ(restarts.on_browser_failed().pause, Millis{1'000});
  EXPECT_EQ(restarts.on_browser_failed().pause, Millis{2'000});
  restarts.on_browser_working();
  // A crash hours later is a first crash again.
  for (int i = 0; i < 10; ++i) {
    const auto decision = restarts.on_browser_failed();
    EXPECT_FALSE(decision.give_up);
    EXPECT_EQ(decision.pause, Millis{1'000});
    restarts.on_browser_working();
  }
}

// Blank windows are told to the user once for each cause, and the browser's
// give-up, which covers every window, ends what is told.
TEST(PageTroubleNotices, EachTroubleIsToldOnceAndNothingAfterTheBrowsersGiveUp) {
  using enum PageWindowsTrouble;
  struct Case {
    std::string name;
    std::vector<std::pair<PageWindowsTrouble, bool>> troubles;  // and whether it is told
  };
  const std::vector<Case> cases{
      {"a page that keeps stopping, then another",
       {{page_keeps_stopping, true}, {page_keeps_stopping, false}}},
      {"three windows left blank by one dying browser", {{windows_left_blank, true}, {windows_left_blank, false},
                                                          {windows_left_blank, false}}},
      {"a page given up, then windows left blank, then the browser given up",
       {{page_keeps_stopping, true}, {windows_left_blank, true}, {browser_keeps_failing, true}}},
      {"after the browser's give-up nothing more",
       {{browser_keeps_failing, true}, {page_keeps_stopping, false}, {windows_left_blank, false},
        {browser_keeps_failing, false}}},
  };
  for (const auto& [name, troubles] : cases) {
    SCOPED_TRACE(name);
    PageTroubleNotices notices;
    for (std::size_t i = 0; i < troubles.size(); ++i) {
      EXPECT_EQ(notices.should_tell(troubles[i].first), troubles[i].second) << "trouble " << i;
    }
  }
}

}  // namespace
}  // namespace velutrin::platform

// Moving the frameless page windows by hand: the real WebKitGTK host under a
// window manager on a virtual display, the real pages, and the pointer
// driven through XTest as a user's mouse would: press on the title bar, move,
// let go. The window follows; a button in the title bar still clicks; every
// drag in a row moves it; the clipboard history stays shown while it moves.
// The drags that need no window manager also run on a display without one
// (GDK then moves the window itself). The screenshot editor's Save as opens
// its dialog in the screenshot folder.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// Xlib's macros would rename our own types below.
#undef Status
#undef None
#undef Bool

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/sleeper.h"
#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "config/config_writer.h"
#include "config/defaults.h"
#include "platform/file_replace.h"
#include "platform/linux/webkit_host.h"
#include "platform/page_protocol.h"
#include "platform/png_codec.h"
#include "platform/screen_source.h"
#include "platform/threads.h"
#include "shell/app_context.h"
#include "shell/window_labels.h"
#include "shell/window_shell.h"
#include "temp_folder/temp_folder.h"
#include "tests/support/screenshot_fakes/screenshot_fakes.h"

namespace velutrin {
namespace {

// A page element's box in the window, CSS pixels (the test display has scale 1).
struct Box {
  int x{0};
  int y{0};
  int width{0};
  int height{0};
  [[nodiscard]] int centre_x() const { return x + width / 2; }
  [[nodiscard]] int centre_y() const { return y + height / 2; }
};

class WindowDragTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no display";
    auto built = shell::build_app_context(shell::AssetStore(shell::embedded_pages()));
    ASSERT_TRUE(built) << built.error();
    context = std::move(*built);
    handle = platform::gtk::make_webkit_host({shell::make_asset_resolver(context.assets), false, "com.velutrin", {}});
    ASSERT_NE(handle, nullptr) << "no display";
    host().set_page_grants(context.grants);
    const auto record = [this](std::string text) {
      const std::lock_guard lock(mutex);
      reports.push_back(std::move(text));
    };
    ASSERT_TRUE(dispatcher.add({"test_report", commands::Route::sync, {{"text", commands::ArgType::text}},
                                [record](const commands::Args& args, const commands::CallContext&)
                                    -> Result<commands::Answer> {
                                  record(args.text("text"));
                                  return commands::json_null();
                                },
                                {}}));
    // The shell's own window rules: the history goes when it loses the
    // focus, and the pages' hide command hides through the shell.
    native = platform::make_native_windows(host());
    shell = std::make_unique<shell::WindowShell>(host(), *native, sleeper, *spawner, shell::ShellPorts{});
    host().set_window_event_handler(
        [this](const platform::WindowEvent& event) { return shell->on_window_event(event); });
    ASSERT_TRUE(dispatcher.add({"hide_app_window", commands::Route::sync, {{"label", commands::ArgType::text}},
                                [record, this](const commands::Args& args, const commands::CallContext&)
                                    -> Result<commands::Answer> {
                                  record("hide_app_window:" + args.text("label"));
                                  if (auto hidden = shell->hide_app_window(args.text("label")); !hidden) {
                                    return fail(hidden.error());
                                  }
                                  return commands::json_null();
                                },
                                {}}));
    ASSERT_TRUE(dispatcher.add({"get_app_config", commands::Route::sync, {},
                                [](const commands::Args&, const commands::CallContext&) -> Result<commands::Answer> {
                                  return commands::Answer(std::string(config::app_config_to_json(config::default_app_config("en"))));
                                },
                                {}}));
    host().set_invoke_handler(dispatcher.handler());
  }

  void TearDown() override {
    shell.reset();
    native.reset();
    if (display != nullptr) XCloseDisplay(display);
  }

  platform::Host& host() { return handle->host(); }

  void pump(int ms) { handle->pump_until([] { return false; }, ms); }

  std::optional<std::string> report_starting(const std::string& prefix, int timeout_ms) {
    std::optional<std::string> found;
    handle->pump_until(
        [&] {
          const std::lock_guard lock(mutex);
          for (const auto& text : reports) {
            if (text.starts_with(prefix)) found = text;
          }
          return found.has_value();
        },
        timeout_ms);
    return found;
  }

  // The window manager has announced itself on the root window.
  bool window_manager_running() {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    for (int i = 0; i < 100; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      const int read = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &items, &after, &data);
      if (data != nullptr) XFree(data);
      if (read == Success && items == 1) return true;
      pump(50);
    }
    return false;
  }

  // Opens the window of `label` with its real page and waits until the page
  // shows `selector`; answers the element's box.
  std::optional<Box> open_and_find(const std::string& label, const std::string& selector) {
    return open_and_find(shell::page_window_spec(label, "en"), selector);
  }
  std::optional<Box> open_and_find(platform::WindowSpec spec, const std::string& selector) {
    int loads = 0;
    spec.visible = true;
    spec.on_page_load = [&loads](std::string_view) { ++loads; };
    if (!host().create_window(spec)) return std::nullopt;
    if (!handle->pump_until([&] { return loads >= 1; }, 30000)) return std::nullopt;
    return find(spec.label, selector);
  }

  std::optional<Box> find(const std::string& label, const std::string& selector) {
    const std::string tag = "box:" + selector + ":";
    const std::string script = R"JS((async () => {
      const port = window.chrome.webview;
      const report = (text) => port.postMessage(JSON.stringify({kind: 'invoke', id: Date.now(), command: 'test_report', args: {text}}));
      for (let i = 0; i < 200; ++i) {
        const element = document.querySelector()JS" + platform::page_protocol::quoted(selector) + R"JS();
        if (element) {
          await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
          const r = element.getBoundingClientRect();
          report()JS" + platform::page_protocol::quoted(tag) + R"JS( + [r.x, r.y, r.width, r.height].map(Math.round).join(','));
          return;
        }
        await new Promise((done) => setTimeout(done, 50));
      }
    })())JS";
    {
      const std::lock_guard lock(mutex);
      reports.clear();
    }
    if (!host().eval(label, script)) return std::nullopt;
    const auto text = report_starting(tag, 20000);
    if (!text) return std::nullopt;
    Box box;
    char comma = 0;
    std::istringstream numbers(text->substr(tag.size()));
    numbers >> box.x >> comma >> box.y >> comma >> box.width >> comma >> box.height;
    return box;
  }

  void pointer_to(int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
  }
  void primary_button(bool down) {
    XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
    XFlush(display);
  }

  // Presses at `from`, moves to `to` in small steps and lets go, giving the
  // host's loop time between the steps as a hand would.
  // `halfway` runs with the button still down, half the way moved.
  // The page reports its next primary press as "pressed:<label>", from the
  // same event in which it asks for the move: a drag moves the pointer only
  // once the page has seen the press. On a busy machine the first press
  // after a page loads takes longer than any fixed pause.
  bool watch_next_press(const std::string& label) {
    {
      const std::lock_guard lock(mutex);
      std::erase_if(reports, [](const std::string& text) { return text.starts_with("pressed:"); });
    }
    const std::string text = "pressed:" + label;
    const std::string script = R"JS(window.addEventListener('pointerdown', () => {
      window.chrome.webview.postMessage(JSON.stringify({kind: 'invoke', id: Date.now(), command: 'test_report', args: {text: )JS" +
                               platform::page_protocol::quoted(text) + R"JS(}}));
    }, {capture: true, once: true});)JS";
    return static_cast<bool>(host().eval(label, script));
  }

  void drag(int from_x, int from_y, int to_x, int to_y, const std::function<void()>& halfway = {},
            const std::string& watched = {}) {
    pointer_to(from_x, from_y);
    pump(100);
    primary_button(true);
    if (!watched.empty()) {
      EXPECT_TRUE(report_starting("pressed:" + watched, 10000)) << "the page never saw the press";
    }
    pump(300);  // the page sees the press and asks for the move
    constexpr int steps = 12;
    for (int step = 1; step <= steps; ++step) {
      pointer_to(from_x + (to_x - from_x) * step / steps, from_y + (to_y - from_y) * step / steps);
      pump(30);
      if (step == steps / 2 && halfway) {
        pump(200);
        halfway();
      }
    }
    pump(100);
    primary_button(false);
    pump(300);
  }

  // Drags from a point of the window by (dx, dy); answers where the window
  // went, once it has moved (or where it stayed after 3 s).
  std::optional<platform::ScreenRect> drag_window(const std::string& label, int from_x, int from_y, int dx, int dy,
                                                  const std::function<void()>& halfway = {}) {
    const auto before = handle->frame(label);
    if (!before || !watch_next_press(label)) return std::nullopt;
    drag(from_x, from_y, from_x + dx, from_y + dy, halfway, label);
    handle->pump_until(
        [&] {
          const auto now = handle->frame(label);
          return now && (now->left != before->left || now->top != before->top);
        },
        3000);
    const auto after = handle->frame(label);
    if (!after) return std::nullopt;
    return *after;
  }

  void click(int x, int y) {
    pointer_to(x, y);
    pump(100);
    primary_button(true);
    pump(80);
    primary_button(false);
    pump(200);
  }

  // The virtual screen as a PNG where VELUTRIN_TEST_SCREENSHOTS names a folder.
  void save_screen(const std::string& name) {
    const char* folder = std::getenv("VELUTRIN_TEST_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0') return;
    auto source = platform::make_screen_source();
    if (!source) return;
    (*source)->flush();
    const auto displays = (*source)->displays();
    if (!displays || displays->empty()) return;
    const auto image = (*source)->grab(displays->front());
    if (!image) return;
    const auto png = platform::encode_png(*image);
    if (!png) return;
    std::filesystem::create_directories(folder);
    (void)platform::write_file_atomically(std::filesystem::path(folder) / (name + ".png"), *png);
  }

  _XDisplay* display{nullptr};
  shell::AppContext context;
  std::unique_ptr<platform::gtk::WebKitHostHandle> handle;
  // Whether the X server has the window of `label` mapped (shown).
  bool mapped(const std::string& label) {
    const auto id = host().native_handle(label);
    if (!id || id->value == 0) return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, static_cast<Window>(id->value), &attributes) == 0) return false;
    return attributes.map_state == IsViewable;
  }

  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  SystemSleeper sleeper;
  std::unique_ptr<platform::NativeWindows> native;
  std::unique_ptr<shell::WindowShell> shell;
  commands::TaskRuntime runtime{*spawner, 2};
  commands::Dispatcher dispatcher{runtime};
  std::mutex mutex;
  std::vector<std::string> reports;
};

TEST_F(WindowDragTest, TheSettingsTitleBarMovesTheWindowAndItsCloseButtonStillClicks) {
  ASSERT_TRUE(window_manager_running()) << "no window manager on the display";
  const auto title = open_and_find("settings", ".vn-chrome-title");
  ASSERT_TRUE(title) << "the settings page showed no title bar";
  pump(300);
  const auto before = handle->frame("settings");
  ASSERT_TRUE(before);
  save_screen("settings-before-drag");

  const auto after =
      drag_window("settings", before->left + title->x + 12, before->top + title->centre_y(), 160, 90);
  ASSERT_TRUE(after);
  save_screen("settings-after-drag");
  EXPECT_NEAR(after->left - before->left, 160, 3);
  EXPECT_NEAR(after->top - before->top, 90, 3);
  EXPECT_EQ(after->right - after->left, before->right - before->left);  // moved, not resized

  // The close button sits in the same bar: a press there clicks it and
  // moves nothing.
  const auto close = find("settings", "button[aria-label=\"Close\"]");
  ASSERT_TRUE(close);
  click(after->left + close->centre_x(), after->top + close->centre_y());
  EXPECT_TRUE(report_starting("hide_app_window:settings", 5000)) << "the close button did not click";
  const auto still = handle->frame("settings");
  ASSERT_TRUE(still);
  EXPECT_EQ(still->left, after->left);
  EXPECT_EQ(still->top, after->top);
}

// A click on the title bar (press and release without moving) leaves the
// window where it is: the move ends with the button.
TEST_F(WindowDragTest, AClickOnTheTitleBarMovesNothingAndLaterPointerMovesDoNotDragTheWindow) {
  ASSERT_TRUE(window_manager_running()) << "no window manager on the display";
  const auto title = open_and_find("settings", ".vn-chrome-title");
  ASSERT_TRUE(title);
  pump(300);
  const auto before = handle->frame("settings");
  ASSERT_TRUE(before);
  click(before->left + title->x + 12, before->top + title->centre_y());
  for (int step = 1; step <= 5; ++step) {
    pointer_to(before->left + title->x + 12 + step * 20, before->top + title->centre_y() + step * 10);
    pump(40);
  }
  pump(300);
  const auto after = handle->frame("settings");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->left, before->left);
  EXPECT_EQ(after->top, before->top);
}

// The notice windows have no title bar: their whole card moves them, and
// their button still answers.
TEST_F(WindowDragTest, ANoticeMovesByItsCardAndItsButtonStillClicks) {
  ASSERT_TRUE(window_manager_running()) << "no window manager on the display";
  const auto card = open_and_find("voice_help", ".vn-notice-card");
  ASSERT_TRUE(card) << "the notice page showed no card";
  pump(300);
  const auto before = handle->frame("voice_help");
  ASSERT_TRUE(before);
  const auto after = drag_window("voice_help", before->left + card->x + 8, before->top + card->y + 8, -120, 70);
  ASSERT_TRUE(after);
  save_screen("notice-after-drag");
  EXPECT_NEAR(after->left - before->left, -120, 3);
  EXPECT_NEAR(after->top - before->top, 70, 3);
  const auto button = find("voice_help", ".vn-notice-button");
  ASSERT_TRUE(button);
  click(after->left + button->centre_x(), after->top + button->centre_y());
  EXPECT_TRUE(report_starting("hide_app_window:voice_help", 5000)) << "the notice's button did not click";
}

// A page window without decorations draws its own edge. A help notice opened
// over the voice prompt, both in the same colour, reads as a window of its
// own: along each side of the notice the outermost pixel differs from the
// card inside it and from the prompt outside it. Also runs on a display
// without a window manager, where nothing else could draw an edge.
TEST_F(WindowDragTest, AHelpNoticeOverTheVoicePromptShowsItsEdge) {
  ASSERT_TRUE(open_and_find("voice_prompt", "[data-view=\"voice_prompt\"]")) << "the voice prompt showed nothing";
  ASSERT_TRUE(open_and_find("voice_help", ".vn-notice-card")) << "the notice showed no card";
  pump(600);
  const auto notice = handle->frame("voice_help");
  const auto prompt = handle->frame("voice_prompt");
  ASSERT_TRUE(notice && prompt);
  ASSERT_GT(notice->left, prompt->left + 8) << "the notice does not lie on the prompt";
  ASSERT_GT(notice->top, prompt->top + 8) << "the notice does not lie on the prompt";
  save_screen("notice-over-voice-prompt");
  auto source = platform::make_screen_source();
  ASSERT_TRUE(source);
  (*source)->flush();
  const auto displays = (*source)->displays();
  ASSERT_TRUE(displays && !displays->empty());
  const auto screen = (*source)->grab(displays->front());
  ASSERT_TRUE(screen);
  const auto at = [&](int x, int y) {
    const auto* p = &screen->pixels[(static_cast<std::size_t>(y) * screen->width + static_cast<std::size_t>(x)) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const auto apart = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
  };
  const int middle_x = (notice->left + notice->right) / 2;
  const int middle_y = (notice->top + notice->bottom) / 2;
  struct Side {
    const char* name;
    int edge_x, edge_y, inside_x, inside_y, outside_x, outside_y;
  };
  const std::array<Side, 4> sides{{
      {"left", notice->left, middle_y, notice->left + 4, middle_y, notice->left - 4, middle_y},
      {"right", notice->right - 1, middle_y, notice->right - 5, middle_y, notice->right + 3, middle_y},
      {"top", middle_x, notice->top, middle_x, notice->top + 4, middle_x, notice->top - 4},
      {"bottom", middle_x, notice->bottom - 1, middle_x, notice->bottom - 5, middle_x, notice->bottom + 3},
  }};
  for (const auto& side : sides) {
    const auto edge = at(side.edge_x, side.edge_y);
    EXPECT_GE(apart(edge, at(side.inside_x, side.inside_y)), 24) << side.name << " edge against the card";
    EXPECT_GE(apart(edge, at(side.outside_x, side.outside_y)), 24) << side.name << " edge against the prompt";
  }
}

// The window manager's stacking, bottom to top (_NET_CLIENT_LIST_STACKING),
// and whether it keeps a window above others (_NET_WM_STATE_ABOVE).
std::vector<unsigned long> stacking(_XDisplay* display) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> windows;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False), 0,
                         4096, False, XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
      data != nullptr) {
    const auto* ids = reinterpret_cast<const unsigned long*>(data);
    windows.assign(ids, ids + items);
  }
  if (data != nullptr) XFree(data);
  return windows;
}
bool kept_above(_XDisplay* display, unsigned long window) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool above = false;
  const Atom wanted = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                         &format, &items, &after, &data) == Success &&
      data != nullptr) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    above = std::find(atoms, atoms + items, wanted) != atoms + items;
  }
  if (data != nullptr) XFree(data);
  return above;
}

// The screenshot editor stays above other programs; a window of the program
// the user opens meanwhile (the settings, from the tray) comes out in front
// of it, and stops being kept above others once the editor has gone.
TEST_F(WindowDragTest, TheSettingsOpenedOverTheScreenshotEditorComeOutInFront) {
  ASSERT_TRUE(window_manager_running()) << "no window manager on the display";
  auto editor_spec = shell::page_window_spec("main", "en");
  editor_spec.label = std::string(shell::labels::screenshot_editor);
  editor_spec.always_on_top = true;
  editor_spec.size = {720, 560};
  ASSERT_TRUE(open_and_find(editor_spec, "body"));
  const auto editor_id = host().native_handle(shell::labels::screenshot_editor);
  ASSERT_TRUE(editor_id);
  ASSERT_TRUE(handle->pump_until([&] { return kept_above(display, editor_id->value); }, 5000))
      << "the editor is not kept above other windows";

  ASSERT_TRUE(shell->open_window_by_label(shell::labels::settings));
  ASSERT_TRUE(handle->pump_until([&] { return mapped(std::string(shell::labels::settings)); }, 10000));
  const auto settings_id = host().native_handle(shell::labels::settings);
  ASSERT_TRUE(settings_id);
  const auto settings_in_front = [&] {
    const auto order = stacking(display);
    const auto editor_at = std::find(order.begin(), order.end(), editor_id->value);
    const auto settings_at = std::find(order.begin(), order.end(), settings_id->value);
    return editor_at != order.end() && settings_at != order.end() && settings_at > editor_at;
  };
  EXPECT_TRUE(handle->pump_until(settings_in_front, 5000)) << "the settings stay behind the editor";
  pump(300);
  save_screen("settings-over-screenshot-editor");
  EXPECT_TRUE(settings_in_front());
  EXPECT_TRUE(kept_above(display, editor_id->value)) << "the editor is no longer above other programs";

  // The editor goes: the settings are an ordinary window again.
  ASSERT_TRUE(shell->hide_app_window(shell::labels::screenshot_editor));
  EXPECT_TRUE(handle->pump_until([&] { return !kept_above(display, settings_id->value); }, 5000))
      << "the settings are still kept above other programs";
}

// A move hands the button to whoever moves the window; the page must take
// the next press as a new one, so every drag in a row moves the window, not
// only every second one.
TEST_F(WindowDragTest, FourDragsInARowEachMoveTheWindow) {
  const auto title = open_and_find("settings", ".vn-chrome-title");
  ASSERT_TRUE(title) << "the settings page showed no title bar";
  pump(300);
  const std::array<std::pair<int, int>, 4> moves{{{120, 60}, {-90, 70}, {100, -40}, {-110, -50}}};
  for (std::size_t drag_number = 0; drag_number < moves.size(); ++drag_number) {
    const auto before = handle->frame("settings");
    ASSERT_TRUE(before);
    const auto [dx, dy] = moves[drag_number];
    const auto after = drag_window("settings", before->left + title->x + 12, before->top + title->centre_y(), dx, dy);
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->left - before->left, dx, 3) << "drag " << drag_number + 1 << " of " << moves.size();
    EXPECT_NEAR(after->top - before->top, dy, 3) << "drag " << drag_number + 1 << " of " << moves.size();
    pump(200);
  }
}

// The window manager's move takes the focus for as long as it runs; the
// clipboard history, which goes away when it loses the focus, stays shown
// through its own move. A focus the user gives another window still puts it
// away.
TEST_F(WindowDragTest, TheHistoryStaysShownWhileItIsMovedAndGoesWhenAnotherWindowTakesTheFocus) {
  ASSERT_TRUE(window_manager_running()) << "no window manager on the display";
  const auto title = open_and_find(std::string(shell::labels::history), ".vn-chrome-title");
  ASSERT_TRUE(title) << "the history page showed no title bar";
  ASSERT_TRUE(host().set_focus(shell::labels::history));
  ASSERT_TRUE(handle->pump_until([&] { return handle->is_active(shell::labels::history).value_or(false); }, 5000))
      << "the history never had the focus";
  pump(300);
  const auto before = handle->frame(shell::labels::history);
  ASSERT_TRUE(before);
  std::optional<bool> shown_halfway;
  const auto after = drag_window(std::string(shell::labels::history), before->left + title->x + 12,
                                 before->top + title->centre_y(), 140, 80, [&] {
                                   shown_halfway = mapped(std::string(shell::labels::history));
                                   save_screen("history-during-drag");
                                 });
  ASSERT_TRUE(after);
  ASSERT_TRUE(shown_halfway.has_value());
  EXPECT_TRUE(*shown_halfway) << "the history vanished while it was being moved";
  pump(500);
  save_screen("history-after-drag");
  EXPECT_TRUE(mapped(std::string(shell::labels::history))) << "the history vanished after its move";
  EXPECT_NEAR(after->left - before->left, 140, 3);
  EXPECT_NEAR(after->top - before->top, 80, 3);

  // Another window takes the focus: the history goes.
  auto spec = shell::page_window_spec(shell::labels::settings, "en");
  spec.visible = true;
  spec.focused = true;
  ASSERT_TRUE(host().create_window(spec));
  ASSERT_TRUE(host().set_focus(shell::labels::settings));
  EXPECT_TRUE(handle->pump_until([&] { return !mapped(std::string(shell::labels::history)); }, 5000))
      << "the history stayed after another window took the focus";
}

// The file dialog runs a loop of its own inside the click that opened it:
// it is looked at, pictured and cancelled from inside that loop. Answers
// the folder it showed, once it has.
class FileDialogWatch {
 public:
  explicit FileDialogWatch(std::function<void()> picture) : picture_(std::move(picture)) {
    source_ = g_timeout_add(100, &FileDialogWatch::tick, this);
  }
  ~FileDialogWatch() {
    if (source_ != 0) g_source_remove(source_);
  }
  FileDialogWatch(const FileDialogWatch&) = delete;
  FileDialogWatch& operator=(const FileDialogWatch&) = delete;

  [[nodiscard]] const std::optional<std::string>& folder() const { return folder_; }

 private:
  static gboolean tick(gpointer data) {
    auto* self = static_cast<FileDialogWatch*>(data);
    GList* toplevels = gtk_window_list_toplevels();
    GtkWidget* dialog = nullptr;
    for (GList* item = toplevels; item != nullptr; item = item->next) {
      auto* widget = GTK_WIDGET(item->data);
      if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_mapped(widget)) dialog = widget;
    }
    g_list_free(toplevels);
    if (dialog == nullptr) return G_SOURCE_CONTINUE;
    if (++self->shown_ticks < 8) return G_SOURCE_CONTINUE;  // painted before it is pictured
    self->picture_();
    gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
    self->folder_ = folder != nullptr ? std::string(folder) : std::string();
    g_free(folder);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    self->source_ = 0;
    return G_SOURCE_REMOVE;
  }

  std::function<void()> picture_;
  guint source_{0};
  int shown_ticks{0};
  std::optional<std::string> folder_;
};

// Save as in the real screenshot editor, against the screenshot commands
// and the program's refusals: the dialog opens in the screenshot folder.
TEST_F(WindowDragTest, SaveAsInTheScreenshotEditorOpensInTheScreenshotFolder) {
  ASSERT_TRUE(window_manager_running()) << "no window manager on the display";
  test_support::TempFolder folder;
  screenshot::testing::PlainScreen screen;
  screenshot::testing::ScreenshotParts parts{host(), *native, screen, *spawner, folder.path()};
  const auto shots = folder.path() / "Shots";
  parts.settings.record.general.screenshot_save_folder = shots.string();
  commands::refuse_program_only_commands(dispatcher);
  ASSERT_TRUE(parts.register_on(dispatcher));
  platform::RgbaImage image{360, 220, {}};
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(40 + x / 3), 90, static_cast<std::uint8_t>(200 - y / 2), 255});
    }
  }
  const auto png = platform::encode_png(image);
  ASSERT_TRUE(png);
  parts.pending.put(screenshot::PendingCapture{std::string(png->begin(), png->end()), {1, image.width, image.height, 0}});

  auto spec = *std::find_if(context.windows.begin(), context.windows.end(),
                            [](const auto& window) { return window.label == shell::labels::screenshot_editor; });
  const auto save_as = open_and_find(spec, "[data-role=\"save-as\"]:not([disabled])");
  ASSERT_TRUE(save_as) << "the editor showed no enabled Save as";
  pump(500);
  const auto frame = handle->frame(shell::labels::screenshot_editor);
  ASSERT_TRUE(frame);
  const FileDialogWatch watch([this] { save_screen("save-as-dialog"); });
  click(frame->left + save_as->centre_x(), frame->top + save_as->centre_y());
  ASSERT_TRUE(handle->pump_until([&] { return watch.folder().has_value(); }, 15000)) << "no save dialog opened";
  EXPECT_EQ(*watch.folder(), shots.string());
  EXPECT_TRUE(std::filesystem::is_directory(shots));
}

}  // namespace
}  // namespace velutrin

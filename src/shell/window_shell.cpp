#include "shell/window_shell.h"

#include <array>
#include <chrono>

#include "common/log.h"
#include "localization/ui_strings.h"
#include "platform/page_protocol.h"
#include "shell/placement.h"
#include "shell/window_labels.h"

namespace velutrin::shell {
namespace {

using namespace std::chrono_literals;
constexpr platform::Rgba notice_background{2, 6, 23, 255};

// Labels with a localized title, in the order they are retitled.
constexpr std::array titled_labels{labels::main,          labels::settings,      labels::history,
                                   labels::onboarding,    labels::screenshot_editor, labels::voice_prompt,
                                   labels::voice_install_notice, labels::update_notice, labels::voice_help,
                                   labels::text_correction_help};

std::string_view localized_title(const localization::UiStrings& strings, std::string_view label) {
  if (label == labels::main) return strings.title_editor;
  if (label == labels::settings) return strings.title_settings;
  if (label == labels::history) return strings.title_clipboard_history;
  if (label == labels::onboarding) return strings.title_onboarding;
  if (label == labels::screenshot_editor) return strings.title_screenshot;
  if (label == labels::voice_prompt) return strings.title_voice_prompt;
  if (label == labels::voice_install_notice) return strings.title_voice_install_notice;
  if (label == labels::update_notice) return strings.title_update_notice;
  if (label == labels::voice_help) return strings.title_voice_help;
  if (label == labels::text_correction_help) return strings.title_text_correction_help;
  return {};
}

platform::WindowSpec base_spec(std::string_view label, std::string_view entry, std::string_view title,
                               platform::LogicalSize size, platform::LogicalSize minimum) {
  platform::WindowSpec spec;
  spec.label = std::string(label);
  spec.entry = std::string(entry);
  spec.title = std::string(title);
  spec.size = size;
  spec.min_size = minimum;
  spec.decorations = false;
  spec.transparent = false;
  spec.centered = true;
  spec.visible = false;
  return spec;
}

// The notice and voice windows: on top, dark behind the page while it loads,
// and they show themselves once their page has loaded.
platform::WindowSpec notice_spec(std::string_view label, std::string_view entry, std::string_view title,
                                 platform::LogicalSize size, platform::LogicalSize minimum) {
  auto spec = base_spec(label, entry, title, size, minimum);
  spec.resizable = false;
  spec.always_on_top = true;
  spec.background = notice_background;
  return spec;
}

bool shows_itself(std::string_view label) {
  return label == labels::voice_prompt || label == labels::voice_help || label == labels::text_correction_help ||
         label == labels::update_notice || label == labels::voice_install_notice;
}

}  // namespace

platform::WindowSpec page_window_spec(std::string_view label, std::string_view ui_language) {
  const auto& strings = localization::ui_strings_for_language(ui_language);
  if (label == labels::main) {
    auto spec = base_spec(label, "index.html", strings.title_editor, {820, 770}, {580, 720});
    spec.resizable = false;
    return spec;
  }
  if (label == labels::settings) return base_spec(label, "index.html", "Velutrin Settings", {940, 700}, {900, 700});
  if (label == labels::history) {
    auto spec = base_spec(label, "index.html", "Clipboard History", {1120, 700}, {900, 560});
    spec.always_on_top = true;
    return spec;
  }
  if (label == labels::onboarding) {
    auto spec = base_spec(label, "index.html", "Welcome to Velutrin", {480, 520}, {420, 480});
    spec.max_size = platform::LogicalSize{520, 600};
    spec.resizable = false;
    spec.visible = true;
    spec.always_on_top = true;
    return spec;
  }
  if (label == labels::voice_prompt) {
    return notice_spec(label, "voice.html", strings.title_voice_prompt, {640, 560}, {600, 520});
  }
  if (label == labels::voice_help || label == labels::text_correction_help) {
    return notice_spec(label, "notice.html", localized_title(strings, label), {520, 340}, {480, 300});
  }
  if (label == labels::update_notice) {
    return notice_spec(label, "notice.html", strings.title_update_notice, {560, 480}, {480, 420});
  }
  if (label == labels::voice_install_notice) {
    return notice_spec(label, "voice.html", strings.title_voice_install_notice, {520, 360}, {480, 320});
  }
  return {};
}

WindowShell::WindowShell(platform::Host& host, platform::NativeWindows& native, Sleeper& sleeper, Spawner& spawner,
                         ShellPorts ports)
    : host_(host),
      native_(native),
      sleeper_(sleeper),
      spawner_(spawner),
      ports_(std::move(ports)),
      placement_wake_(sleeper.make_wake_signal()) {}

WindowShell::~WindowShell() {
  ending_.store(true);
  if (placement_wake_) placement_wake_->notify();
  const std::lock_guard lock(placement_mutex_);
  placement_retry_.join();
}

std::string WindowShell::title_for(std::string_view label) {
  return std::string(localized_title(localization::ui_strings_for_language(ports_.ui_language()), label));
}

Status WindowShell::create(std::string_view label) {
  auto spec = page_window_spec(label, ports_.ui_language());
  if (spec.label.empty()) return fail("Unknown window label: " + std::string(label));
  if (shows_itself(label)) {
    spec.on_page_load = [this](std::string_view loaded) { (void)show_and_focus_window(loaded); };
  }
  return host_.create_window(spec);
}

Status WindowShell::show_and_focus_window(std::string_view label) {
  return host_.run_on_ui([this, name = std::string(label)] {
    if (ports_.note_window_opened_during_capture(name)) return;
    if (ports_.reshow_window_deferred_by_capture(name)) return;
    keep_in_front_of_screenshot_editor(name);
    Status step = host_.unminimize(name);
    if (step) step = host_.show(name);
    if (step) step = host_.set_focus(name);
    if (!step) log_line("failed to show " + name + ": " + step.error());
  });
}

void WindowShell::keep_in_front_of_screenshot_editor(const std::string& label) {
  // Windows kept above others by their own make (the history, the notices)
  // come out in front by being shown and focused; the others are raised to
  // the editor's band while it is up, or let go of it once it is not.
  const auto spec = page_window_spec(label, ports_.ui_language());
  if (spec.label.empty() || spec.always_on_top || label == labels::screenshot_editor) return;
  const auto editor_shown = host_.is_visible(labels::screenshot_editor);
  if (editor_shown && *editor_shown) {
    if (host_.set_always_on_top(label, true)) raised_above_editor_.insert(label);
  } else if (raised_above_editor_.erase(label) > 0) {
    (void)host_.set_always_on_top(label, false);
  }
}

void WindowShell::lower_windows_raised_above_screenshot_editor() {
  (void)host_.run_on_ui([this] {
    for (const auto& label : raised_above_editor_) {
      if (host_.has_window(label)) (void)host_.set_always_on_top(label, false);
    }
    raised_above_editor_.clear();
  });
}

void WindowShell::place_editor_with_retries() {
  if (place_window_on_monitor(host_, native_, labels::main)) return;
  sleeper_.sleep_for(20ms);
  if (place_window_on_monitor(host_, native_, labels::main)) return;
  sleeper_.sleep_for(60ms);
  (void)place_window_on_monitor(host_, native_, labels::main);
}

Status WindowShell::show_main_window() {
  start_hidden_.clear();
  if (ports_.note_window_opened_during_capture(labels::main)) return ok();
  if (host_.has_window(labels::main)) {
    (void)host_.set_title(labels::main, title_for(labels::main));
  } else if (auto created = create(labels::main); !created) {
    return created;
  }
  place_editor_with_retries();
  if (auto shown = show_and_focus_window(labels::main); !shown) return shown;
  // The show task runs on the UI thread; look again a few times and ask
  // again while the window is not up yet.
  for (const auto wait : {30ms, 120ms, 240ms}) {
    const auto visible = host_.is_visible(labels::main);
    if (visible && *visible) break;
    sleeper_.sleep_for(wait);
    if (auto shown = show_and_focus_window(labels::main); !shown) return shown;
  }
  return ok();
}

Status WindowShell::show_settings_window() {
  start_hidden_.clear();
  if (ports_.note_window_opened_during_capture(labels::settings)) return ok();
  if (!host_.has_window(labels::settings)) {
    if (auto created = create(labels::settings); !created) return created;
  }
  return show_and_focus_window(labels::settings);
}

Status WindowShell::show_help_window(std::string_view label) {
  if (ports_.note_window_opened_during_capture(label)) return ok();
  if (!host_.has_window(label)) return create(label);
  if (auto titled = host_.set_title(label, title_for(label)); !titled) return titled;
  return show_and_focus_window(label);
}

Status WindowShell::show_update_notice_window() {
  if (ports_.note_window_opened_during_capture(labels::update_notice)) return ok();
  if (!host_.has_window(labels::update_notice)) return create(labels::update_notice);
  if (auto titled = host_.set_title(labels::update_notice, title_for(labels::update_notice)); !titled) return titled;
  if (auto centred = host_.center(labels::update_notice); !centred) return centred;
  return show_and_focus_window(labels::update_notice);
}

Status WindowShell::show_voice_install_notice_window() {
  return show_help_window(labels::voice_install_notice);
}

Status WindowShell::show_onboarding_window() {
  if (!host_.has_window(labels::onboarding)) {
    if (auto created = create(labels::onboarding); !created) return created;
  }
  if (auto shown = host_.show(labels::onboarding); !shown) return shown;
  return host_.set_focus(labels::onboarding);
}

Status WindowShell::open_window_by_label(std::string_view label) {
  start_hidden_.clear();
  if (label == labels::main || label == labels::editor) return show_main_window();
  if (label == labels::settings) return show_settings_window();
  if (label == labels::history) {
    if (ports_.note_window_opened_during_capture(label)) return ok();
    if (!host_.has_window(label)) {
      if (auto created = create(label); !created) return created;
    }
    if (auto shown = show_and_focus_window(label); !shown) return shown;
    (void)host_.emit("clipboard-history-refresh", "null");
    return ok();
  }
  if (label == labels::voice_prompt) {
    if (ports_.note_window_opened_during_capture(label)) return ok();
    if (!host_.has_window(label)) return create(label);
    (void)host_.set_title(label, title_for(label));
    return show_and_focus_window(label);
  }
  if (label == labels::screenshot_editor) {
    start_hidden_.clear();
    ports_.start_region_capture();
    return ok();
  }
  if (label == labels::voice_help || label == labels::text_correction_help) return show_help_window(label);
  if (label == labels::update_notice) return show_update_notice_window();
  if (label == labels::voice_install_notice) return show_voice_install_notice_window();
  return fail("Unknown window label: " + std::string(label));
}

void WindowShell::show_editor_for_hand_off() {
  if (ports_.note_window_opened_during_capture(labels::main)) return;
  place_editor_with_retries();
  (void)show_and_focus_window(labels::main);
}

void WindowShell::open_text_in_editor(std::string text) {
  editor_hand_off_.text.put(text);
  // The newer press brought a text: an older failure is no longer the news.
  (void)editor_hand_off_.failure.take();
  if (!host_.has_window(labels::main)) return;
  show_editor_for_hand_off();
  (void)host_.emit("editor-open-text", platform::page_protocol::quoted(text));
}

// The failure's event goes out from the shortcut's own flow; this brings
// the window up with it, and keeps it for a page that was not listening.
void WindowShell::open_failure_in_editor(std::string error) {
  editor_hand_off_.failure.put(std::move(error));
  if (!host_.has_window(labels::main)) return;
  show_editor_for_hand_off();
}

void WindowShell::retitle_app_windows() {
  const auto& strings = localization::ui_strings_for_language(ports_.ui_language());
  for (const auto label : titled_labels) {
    if (host_.has_window(label)) (void)host_.set_title(label, localized_title(strings, label));
  }
}

void WindowShell::hide_all_app_windows() {
  for (const auto& label : host_.window_labels()) (void)host_.hide(label);
}

Status WindowShell::hide_app_window(std::string_view label) {
  if (label == labels::settings) {
    ports_.cancel_voice_recording();
    ports_.cancel_hotkey_capture();
  }
  if (label == labels::screenshot_editor) {
    ports_.reset_screenshot_editor_session();
    lower_windows_raised_above_screenshot_editor();
  }
  if (!host_.has_window(label)) return fail(platform::window_not_found_text(label));
  return host_.hide(label);
}

platform::CloseDecision WindowShell::on_window_event(const platform::WindowEvent& event) {
  const std::string_view label = event.label;
  if (event.kind == platform::WindowEvent::Kind::focus_changed) {
    if (!event.focused && label == labels::history) (void)host_.hide(label);
    // A recording swallows keys system-wide: it ends when the settings
    // window loses the focus, so keys typed into another program reach it.
    if (!event.focused && label == labels::settings) ports_.cancel_hotkey_capture();
    return platform::CloseDecision::close;
  }
  if (label == labels::screenshot_overlay) {
    ports_.spawn_cancel_region_capture();
    return platform::CloseDecision::keep_open;
  }
  if (label == labels::settings) {
    ports_.cancel_voice_recording();
    ports_.cancel_hotkey_capture();
  }
  if (label == labels::screenshot_editor) {
    ports_.reset_screenshot_editor_session();
    lower_windows_raised_above_screenshot_editor();
  }
  return on_close_requested(host_, label);
}

Status WindowShell::minimize_app_window(std::string_view label) {
  if (!host_.has_window(label)) return fail(platform::window_not_found_text(label));
  return host_.minimize(label);
}

Status WindowShell::position_editor_window() {
  if (!host_.has_window(labels::main)) return fail("Editor window not found");
  if (place_window_on_monitor(host_, native_, labels::main)) return ok();
  const std::lock_guard lock(placement_mutex_);
  // A running retry places the window when it becomes placeable.
  if (placement_retrying_.exchange(true)) return ok();
  placement_retry_.join();  // the previous retry, already finished
  auto retry = spawner_.spawn(ThreadOptions{"velutrin-editor-placement", 0, {}}, [this] {
    retry_editor_placement();
    placement_retrying_.store(false);
  });
  if (!retry) {
    // Without the worker the window simply stays where it is.
    placement_retrying_.store(false);
    return ok();
  }
  placement_retry_ = std::move(*retry);
  return ok();
}

void WindowShell::retry_editor_placement() {
  for (const auto wait : {80ms, 250ms, 700ms}) {
    if (wait_or_end(wait)) return;
    if (place_window_on_monitor(host_, native_, labels::main)) return;
  }
}

bool WindowShell::wait_or_end(Millis duration) {
  // The wake signal lets the shell's end cut a wait short; a sleeper
  // without one makes the end wait for the current pause.
  if (placement_wake_) {
    (void)placement_wake_->wait_for(duration);
  } else {
    sleeper_.sleep_for(duration);
  }
  return ending_.load();
}

}  // namespace velutrin::shell

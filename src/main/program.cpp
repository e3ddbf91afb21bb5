#include <cstdio>
#include <filesystem>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/service_endpoints.h"
#include "api/usage_recorder.h"
#include "autoswitch/autoswitch_commands.h"
#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "commands/page_events.h"
#include "common/abandoned_threads.h"
#include "common/build_settings.h"
#include "common/log.h"
#include "common/path_text.h"
#include "common/sleeper.h"
#include "common/utf.h"
#include "config/runtime_dir.h"
#include "config/settings_store.h"
#include "hook_monitor/hook_commands.h"
#include "hotkeys/hotkey_commands.h"
#include "main/accessibility_policy_binding.h"
#include "main/application.h"
#include "main/desktop_services.h"
#include "main/end_requests.h"
#include "main/global_hotkey_thread.h"
#include "main/taken_chord_retry.h"
#include "main/command_line.h"
#include "main/instance_message.h"
#include "main/launch_intake.h"
#include "main/launch_refusal.h"
#include "main/notice_boxes.h"
#include "main/program.h"
#include "main/quit_sequence.h"
#include "main/settings_apply.h"
#include "main/settings_file_check.h"
#include "main/setup_sequence.h"
#include "main/startup.h"
#include "main/startup_windows.h"
#include "main/typing_assistance.h"
#include "main/unavailable_clipboard.h"
#include "main/voice_service.h"
#include "model_download/model_download_commands.h"
#include "platform/audio_capture.h"
#include "platform/audio_output.h"
#include "platform/browser.h"
#include "platform/command_line_output.h"
#include "platform/data_protection.h"
#include "platform/environment.h"
#include "platform/http.h"
#include "platform/input_session.h"
#include "platform/ocr.h"
#include "platform/own_windows.h"
#include "platform/paste_input.h"
#include "platform/screen_source.h"
#include "platform/secure_random.h"
#include "platform/session_hotkeys.h"
#include "screenshot/screenshot_feature.h"
#include "platform/local_time.h"
#include "platform/loopback_listener.h"
#include "platform/native_host.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/system_clipboard.h"
#include "platform/system_info.h"
#include "platform/system_language.h"
#include "platform/termination.h"
#include "platform/threads.h"
#include "platform/tray.h"
#include "shell/app_context.h"
#include "shell/indicator_windows.h"
#include "shell/placement.h"
#include "shell/tray_icon.h"
#include "shell/window_labels.h"
#include "shell/window_shell.h"
#include "statistics/settings_source.h"
#include "statistics/statistics_service.h"
#include "voice_dictation/model_files.h"
#include "voice_dictation/voice_commands.h"

#include "system/accessibility_policy.h"
#include "system/launch_on_startup.h"
#include "system/xdg_autostart.h"

#include "localization/messages.h"
#include "main/self_update.h"
#include "main/touchpad_service.h"
#include "platform/device_tree.h"
#include "platform/elevation.h"
#include "platform/served_system_settings.h"
#include "platform/shell_open.h"

namespace velutrin {
namespace {

constexpr std::size_t command_workers = 4;
// The start-up orb's page hides it once mounted; a page that never loads or
// mounts would leave it on top of the screen, so it goes at the latest this
// long after set-up.
constexpr Millis startup_orb_limit{8000};

// The touchpad's failure box says where touchpad.log lies: beside the
// program when the data folder is the program's own folder.
localization::TouchpadLogPlace touchpad_log_place(const std::filesystem::path& data_folder,
                                                  const std::optional<std::filesystem::path>& executable) {
  std::error_code error;
  const bool beside = executable && std::filesystem::equivalent(data_folder, executable->parent_path(), error);
  return beside && !error ? localization::TouchpadLogPlace::beside_program
                          : localization::TouchpadLogPlace::data_folder;
}

void print_line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

// Fatal start-up messages go to standard error as they are, without the log
// prefix: to the console the program was started from, where there is one.
int fatal(std::string_view message) {
  platform::write_to_command_line(platform::CommandLineStream::error, std::string(message) + "\n");
  return app::fatal_exit_code;
}

// A test build's routing of the program's HTTP clients; none in the program.
template <class Options>
Options with_routing(Options options, const app::ProgramSeams& seams) {
  if (seams.http_routing) options.test_routing = seams.http_routing;
  return options;
}

// The AI service as usage statistics reaches it: the worker is made before
// the service (which reports to the worker's tracker) and outlives it, so
// the service is attached once built and detached before it goes; detaching
// waits for a refresh under way.
class AccountSource {
 public:
  void attach(const app::AiService* service) {
    const std::lock_guard lock(mutex_);
    service_ = service;
  }
  void refresh() const {
    const std::lock_guard lock(mutex_);
    if (service_ != nullptr) service_->refresh_account();
  }

 private:
  mutable std::mutex mutex_;
  const app::AiService* service_{nullptr};
};

}  // namespace

namespace app {

namespace {

// The composition root: command line, single instance, the compiled-in
// configuration, the host with its windows and commands, then the event loop
// with the set-up step at its start. Every long-lived thread is owned here;
// after the loop ends, whatever ended it (the tray's Exit, a later launch's
// --quit-app, SIGTERM or SIGINT), the quit sequence stops them in one order
// before anything they reach goes. A load the quit gave up goes to
// `abandoned_loads`, which outlives every part made here.
int run_composed(const std::vector<std::string>& arguments, const ProgramSeams& seams,
                 AbandonedThreads& abandoned_loads) {
  // --- touchpad: the elevated helper run switches the devices and ends
  // before anything else exists: no window, thread or data folder.
  {
    SystemSleeper helper_sleeper;
    const auto devices = platform::make_device_tree();
    const auto elevation = platform::make_elevation();
    if (const auto code = app::run_touchpad_helper_entry(
            arguments, *devices, *elevation, helper_sleeper, [](std::string_view error) { (void)fatal(error); })) {
      return *code;
    }
  }
  // --- end of touchpad helper
  // A command line the program cannot act on is answered here, before an
  // instance is looked for: handed over, it would be lost without a word.
  switch (const auto checked = app::check_command_line(arguments); checked.kind) {
    case app::CommandLineCheck::Kind::show_usage:
      platform::write_to_command_line(platform::CommandLineStream::output, app::command_line_usage());
      return 0;
    case app::CommandLineCheck::Kind::unknown_option:
      (void)fatal("velutrin: unknown option: " + checked.option + "\nTry 'velutrin --help' for the options.");
      return app::command_line_refused_exit_code;
    case app::CommandLineCheck::Kind::run:
      break;
  }
  const bool core_mode = app::parse_core_mode(arguments);
  const std::optional<app::CommandLineRequest> startup_request = app::parse_command_line_request(arguments);
  // The data folder is chosen once, here, and handed to every part that keeps
  // files.
  const platform::Environment& environment = platform::system_environment();
  const std::filesystem::path directory = config::choose_runtime_dir(arguments, environment);

  const auto spawner = platform::make_system_spawner();
  SystemSleeper sleeper;

  // One instance per session, looked for before anything else is built: a
  // later launch hands its arguments over and ends with 0 before it creates
  // anything, and does so at once (the tray's Exit starts one as its
  // instance quits, which must reach that instance, not the next).
  // Messages of later launches arrive on the listener thread, possibly
  // before the application exists; they wait in the intake until it does.
  // A launch that itself asks to quit has decided its quit from the start: a
  // launch that comes meanwhile waits for the claim.
  const shell::Identity identity = shell::app_identity();
  const bool asks_to_quit = startup_request && startup_request->kind == app::CommandLineRequest::Kind::quit;
  // This instance's name, which a quit it starts itself carries.
  const auto instance_uuid = platform::new_random_uuid();
  if (!instance_uuid) log_line("this instance has no name for the quits it starts: " + instance_uuid.error());
  const std::string instance_id = instance_uuid ? format_uuid(*instance_uuid) : std::string();
  app::LaunchIntake later_launches(instance_id);
  if (asks_to_quit) later_launches.decide_quit();
  const auto working_folder = platform::current_working_folder();
  const auto message = app::encode_instance_message(
      {arguments, working_folder.value_or(""),
       asks_to_quit ? environment.variable(app::quit_for_instance_variable).value_or("") : std::string()});
  if (!message) return fatal("failed to build the application: " + message.error());
  platform::SingleInstanceOptions instance_options;
  instance_options.app_id = identity.identifier;
  instance_options.spawner = spawner.get();
  instance_options.sleeper = &sleeper;
  instance_options.asks_to_quit = asks_to_quit;
  auto instance = platform::claim_single_instance(instance_options, *message, [&later_launches](std::string text) {
    return later_launches.offer(text);
  });
  if (!instance) {
    // The box speaks the language of the settings this launch would have run
    // on (the system's when there are none).
    const auto language = platform::make_system_language();
    const auto protector = platform::make_user_data_protector();
    const config::SettingsStore settings(directory, *language, *protector, sleeper);
    const auto notice =
        app::decide_launch_refusal(settings.load().general.ui_language, asks_to_quit, instance.error());
    std::unique_ptr<platform::Host> box_host;
    if (notice.box_text) {
      platform::HostOptions box_options;
      box_options.app_identifier = identity.identifier;
      box_host = platform::make_native_host(std::move(box_options));
    }
    return app::tell_launch_refused(box_host.get(), identity.product_name, notice);
  }
  if (instance->forwarded) return 0;
  if (instance->instance_quitting) {
    // What it asked for is under way: it ends now, and never hands its quit
    // to the instance after the quitting one.
    log_line("the running Velutrin is quitting already");
    return 0;
  }
  // A quit request with no instance running ends here, before the set-up
  // step changes anything.
  if (asks_to_quit) return 0;

  auto context = app::build_context_on_large_stack(
      *spawner, [] { return shell::build_app_context(shell::AssetStore(shell::embedded_pages())); });
  if (!context) return fatal(context.error());
  // The system's request to end takes the same way out as the tray's Exit.
  // Made before every other part and ended after them: at sign-out Windows
  // ends the process once the watch lets go, so it lets go only when the
  // quit's last step is done.
  app::EndRequests end_requests(later_launches);
  const auto termination =
      platform::watch_termination_requests(*spawner, [&end_requests] { end_requests.deliver(); });
  if (!termination) log_line("failed to watch for termination requests: " + termination.error());
  // The claim is let go at the quit's very last step, once every part made
  // below has gone (its hooks, hotkeys and threads with it): a launch that
  // comes meanwhile waits for it rather than starting beside a program that
  // is still ending. Only the watch goes after it, so at sign-out Windows
  // ends the process no earlier than that.
  const std::unique_ptr<platform::InstanceClaim, void (*)(platform::InstanceClaim*)> release_claim_last(
      &*instance, [](platform::InstanceClaim* claim) { claim->guard.reset(); });
  // Filled as the parts are made; run once the event loop has ended.
  app::QuitSequence quit;
  // A later launch during the quit is not taken by this instance (the
  // intake refuses it from the moment the quit is decided; from here on the
  // listener itself, as the application goes): it hears that this instance
  // quits and waits for the claim, which this instance lets go at the quit's
  // last step, once its hooks and hotkeys are gone (the new instance would
  // meet them as taken).
  quit.add(app::QuitSequence::Stage::stop_intake, [&instance] { instance->guard->stop_taking_launches(); });

  // Windows the page engine leaves blank for good are told to the user in
  // their language; the boxes and the settings that name the language are
  // made after the host, and this is filled once they are (before the host's
  // loop runs, on its thread).
  std::function<void(platform::PageWindowsTrouble)> tell_page_windows_trouble;
  platform::HostOptions host_options;
  host_options.assets = shell::make_asset_resolver(context->assets);
  host_options.app_identifier = context->identity.identifier;
  host_options.tell_page_windows_trouble = [&tell_page_windows_trouble](platform::PageWindowsTrouble trouble) {
    if (tell_page_windows_trouble) tell_page_windows_trouble(trouble);
  };
  auto system_host = platform::make_native_host(std::move(host_options));
  if (!system_host) return fatal("failed to build the application: cannot open the display");
  auto native = platform::make_native_windows(*system_host);
  // The native window calls reach the system's host directly; everything
  // else goes through the host the seams give, which forwards to it.
  const std::unique_ptr<platform::Host> host = seams.wrap_host ? seams.wrap_host(std::move(system_host))
                                                               : std::move(system_host);
  // The page engine's processes take longer to start than the rest of the
  // program takes to build: they start now and come up beside it, so the
  // first window shown finds them running. Set-up's own step finds them
  // started. Core mode shows no window at start and leaves them for later.
  if (!core_mode) {
    if (auto started = host->start_page_engine(); !started) log_line("failed to start the page engine: " + started.error());
  }
  // Declared after the host, so its thread is joined before the host goes.
  app::NoticeBoxes notices(sleeper, *spawner, [&host, &context](const std::string& text, platform::MessageBoxKind kind) {
    (void)host->message_box(context->identity.product_name, text, kind);
  });

  const auto system_language = platform::make_system_language();
  const auto protector = platform::make_user_data_protector();
  // Every saved change of the record, whoever made it, reaches the pages,
  // which read the record again.
  config::SettingsStore settings(directory, *system_language, *protector, sleeper, [&host] {
    (void)host->emit(commands::events::app_config_changed, "null");
  });
  const config::SettingsReader& settings_reader = settings;
  tell_page_windows_trouble = [&notices, &settings_reader](platform::PageWindowsTrouble trouble) {
    const std::string language = settings_reader.load().general.ui_language;
    std::string text;
    switch (trouble) {
      case platform::PageWindowsTrouble::page_keeps_stopping:
        text = localization::format_page_keeps_stopping_message(language);
        break;
      case platform::PageWindowsTrouble::windows_left_blank:
        text = localization::format_page_windows_left_blank_message(language);
        break;
      case platform::PageWindowsTrouble::browser_keeps_failing:
        text = localization::format_page_engine_keeps_failing_message(language);
        break;
    }
    notices.show(std::move(text), platform::MessageBoxKind::warning);
  };

  // Usage statistics: events recorded from any thread are kept in the queue
  // file and uploaded by the worker that set-up starts.
  platform::initialize_http();
  const SystemClock clock;
  const auto system_info = platform::make_system_info();
  // The worker refreshes the signed-in account through the AI service, which
  // itself reports to this tracker.
  AccountSource account_source;
  auto statistics_neighbours = statistics::default_statistics_neighbours(settings_reader);
  statistics_neighbours.fetch_account_profile = [&account_source] { account_source.refresh(); };
  // The pending install's verdict and the hourly update check, once the
  // self-update below exists.
  app::SelfUpdateSlot self_update_slot;
  self_update_slot.fill(statistics_neighbours);
  statistics::StatisticsService statistics_service(
      clock, sleeper, *spawner, *system_info, std::move(statistics_neighbours),
      with_routing(statistics::default_statistics_config(directory / "analytics_queue.json", [&environment] {
        return statistics::local_app_data_from(environment);
      }), seams));
  // An upload waiting on silent mirrors (3 s to connect, 10 s for each)
  // ends with the other long work.
  quit.add(app::QuitSequence::Stage::cancel_long_work, [&statistics_service] { statistics_service.stop_uploads(); });
  const statistics::EventTracker& tracker = statistics_service.tracker();
  const auto track = [&tracker](std::string_view name) { tracker.track_event(name); };

  // Which of the system's own settings this build's platform parts change
  // for the user: the tray and the settings page offer only those.
  const platform::ServedSystemSettings served_system = platform::served_system_settings();

  // --- touchpad: the block the settings, the tray and the page command
  // share; the quit steps re-enable a touchpad this process blocked.
  const auto executable_file = []() -> std::optional<std::filesystem::path> {
    const auto path = platform::current_executable_path();
    if (!path) return std::nullopt;
    return std::filesystem::path(utf8_to_utf16(*path));
  };
  std::error_code no_temp_folder;
  app::TouchpadService touchpad(app::TouchpadServicePorts{
      platform::make_device_tree(), platform::make_elevation(), sleeper, clock, *spawner, directory,
      std::filesystem::temp_directory_path(no_temp_folder),
      executable_file,
      track, [&settings_reader] { return settings_reader.load().general.block_touchpad; },
      [&settings](bool blocked) {
        return settings.update([blocked](config::AppConfig& record) -> Status {
          record.general.block_touchpad = blocked;
          return ok();
        });
      },
      [&notices, &settings_reader, log_place = touchpad_log_place(directory, executable_file())](const std::string& details) {
        notices.show(localization::format_touchpad_toggle_failed_message(settings_reader.load().general.ui_language,
                                                                         details, log_place),
                     platform::MessageBoxKind::error);
      }});
  // --- end of touchpad

  // The keyboard path: hook, engine, dictionaries, on the input session of
  // this system.
  const auto input_session = platform::make_input_session();
  app::TypingAssistance typing(*input_session, directory, track,
                              [&settings_reader] { return settings_reader.load().general.ui_language; });

  shell::ShellPorts shell_ports;
  // Hiding the settings window cancels a recording; the dictation is built
  // after the windows, so it is reached through this once it exists.
  using DictationSlot = std::atomic<voice_dictation::VoiceDictation*>;
  DictationSlot dictation_for_shell{nullptr};
  shell_ports.cancel_voice_recording = [&dictation_for_shell] {
    if (auto* dictation = dictation_for_shell.load()) dictation->cancel_voice_recording();
  };
  shell_ports.ui_language = [&settings_reader] { return settings_reader.load().general.ui_language; };
  shell_ports.cancel_hotkey_capture = [&typing] { (void)typing.recorder().cancel(); };
  // Screenshots need the clipboard services, which need the windows: the
  // shell reaches the capture through this once it exists.
  using ScreenshotSlot = std::atomic<screenshot::ScreenshotFeature*>;
  ScreenshotSlot screenshots_for_shell{nullptr};
  shell_ports.note_window_opened_during_capture = [&screenshots_for_shell](std::string_view label) {
    auto* screenshots = screenshots_for_shell.load();
    return screenshots != nullptr && screenshots->capture.windows().note_window_opened_during_capture(label);
  };
  shell_ports.reshow_window_deferred_by_capture = [&screenshots_for_shell](std::string_view label) {
    auto* screenshots = screenshots_for_shell.load();
    return screenshots != nullptr && screenshots->capture.windows().reshow_deferred(label);
  };
  shell_ports.start_region_capture = [&screenshots_for_shell] {
    if (auto* screenshots = screenshots_for_shell.load()) screenshots->capture.start();
  };
  shell_ports.reset_screenshot_editor_session = [&screenshots_for_shell] {
    if (auto* screenshots = screenshots_for_shell.load()) screenshots->editor.reset_editor();
  };
  shell_ports.spawn_cancel_region_capture = [&screenshots_for_shell] {
    if (auto* screenshots = screenshots_for_shell.load()) screenshots->capture.spawn_cancel();
  };
  shell::WindowShell windows(*host, *native, sleeper, *spawner, shell_ports);
  shell::IndicatorWindows indicators(*host, *native,
                                     {shell_ports.note_window_opened_during_capture, context->identity.product_name});


  app::ApplicationPorts application_ports;
  application_ports.start_region_capture = shell_ports.start_region_capture;
  application_ports.end_process = [](int code) { platform::end_process(code); };
  application_ports.current_executable_path = [] { return platform::current_executable_path(); };
  application_ports.start_process = [](const std::string& executable, const std::vector<std::string>& args,
                                       const std::string& folder,
                                       const std::vector<platform::EnvironmentVariable>& added) {
    return platform::start_process(executable, args, folder, added);
  };
  application_ports.instance_id = instance_id;
  application_ports.ui_executable_name = std::string(app::ui_executable_file);
  application_ports.restore_touchpad_on_exit = [&touchpad] { touchpad.restore_touchpad_on_exit(); };
  app::Application application(*host, windows, *spawner, later_launches, application_ports);

  // The tray icon, created last at set-up; its menu follows the settings file.
  const auto tray = platform::make_native_tray(*host);
  shell::TrayPorts tray_ports;
  tray_ports.load_settings = [&settings] { return settings.load(); };
  tray_ports.launch_ui_executable = [&application](const std::string& argument) {
    return application.launch_ui_executable(argument);
  };
  tray_ports.quit_application = [&application] { application.quit_application(); };
  tray_ports.website = context->website;
  tray_ports.open_in_browser = [](const std::string& address) { return platform::open_in_browser(address); };
  tray_ports.spawn_open_window_thread = [&application](const std::string& label) {
    application.spawn_open_window_thread(label);
  };
  tray_ports.shortcuts.hook_sees_user_input = input_session->hooks_see_user_input();
  tray_ports.served_system = served_system;
  tray_ports.served_shortcuts = [&typing] { return typing.served_shortcuts().current(); };
  tray_ports.toggle_touchpad = [&touchpad, &host](std::function<void()> done) {
    touchpad.toggle_from_tray([&host, done = std::move(done)] { (void)host->run_on_ui(done); });
  };
  shell::TrayIcon tray_icon(*tray, {shell::default_icon_side, shell::default_icon_side, context->default_icon_rgba},
                            std::move(tray_ports));

  app::PublishedHotkeys published_hotkeys;

  // The clipboard and the AI, account and editor services. The clipboard is
  // the session's own, or one that says why there is none; the services'
  // workers start at set-up and are joined before the clipboard goes.
  auto opened_clipboard = platform::open_system_clipboard();
  if (!opened_clipboard) log_line("the clipboard is not available: " + opened_clipboard.error());
  const std::unique_ptr<platform::SystemClipboard> system_clipboard =
      opened_clipboard ? std::move(*opened_clipboard)
                       : std::make_unique<app::UnavailableClipboard>(opened_clipboard.error());
  // A history capture reading from a slow owner (up to the 30 s transfer
  // limit on X11) must not hold the join of its worker at quit.
  quit.add(app::QuitSequence::Stage::cancel_long_work,
           [&system_clipboard] { system_clipboard->clipboard().cancel_reads(); });
  const auto input_ports = input_session->ports();
  // Pastes and copies reach other programs through the paste input: the
  // session's own ports on Windows, the X server on Linux (whose input
  // session is the simulated one). Without it they go to the session.
  auto opened_paste_input = platform::make_paste_input(*input_session);
  if (!opened_paste_input) log_line("pastes go to the input session: " + opened_paste_input.error());
  const std::unique_ptr<platform::PasteInput> paste_input =
      opened_paste_input ? std::move(*opened_paste_input) : nullptr;
  // Like the program's other typing, a paste first looks for input no hook saw.
  input::WatchedInjection desktop_injection(paste_input ? paste_input->ports().injection : input_ports.injection,
                                            typing.unseen_input());
  platform::KeyState& desktop_key_state = paste_input ? paste_input->ports().key_state : input_ports.key_state;
  platform::WindowSystem& desktop_windows = paste_input ? paste_input->ports().windows : input_ports.windows;
  // Pastes and copies the user starts from a page or a hotkey wait on the
  // wall clock: on Linux the session's own time is simulated and moves only
  // under tests. The hook still hears of every modifier release.
  input::KeyInjector desktop_keys(desktop_injection, desktop_key_state, clock, sleeper);
  desktop_keys.add_release_listener([&typing] { typing.hook().on_modifiers_released(); });
  // Pastes, AI results and text operations type in turn with the re-typing.
  desktop_keys.type_through(&typing.engine());
  auto service_http = platform::make_http_client(with_routing(api::api_client_options(), seams));
  if (!service_http) return fatal("failed to build the application: " + service_http.error());
  // AI requests, the account profile and the sign-in's code exchange end at
  // once at quit.
  quit.add(app::QuitSequence::Stage::cancel_long_work, [&service_http] { (*service_http)->cancel_all(); });
  api::TrackerUsageRecorder usage_recorder(tracker);
  // One thread waits for every sign-in's return from the browser, so a wait
  // of minutes holds no command worker. At quit it ends the waits it still
  // has, after the sign-in has cancelled its own.
  auto connection_waiter = platform::start_connection_waiter(*spawner);
  if (!connection_waiter) return fatal("failed to build the application: " + connection_waiter.error());
  app::DesktopServices desktop(app::DesktopServicesPorts{
      directory, clock, sleeper, *spawner, *system_clipboard, desktop_windows, desktop_keys, windows, indicators, settings,
      published_hotkeys, **service_http, api::production_endpoints(), usage_recorder, track,
      shell_ports.note_window_opened_during_capture,
      [](const std::string& url) { return platform::open_in_browser(url); },
      [](WallTime time) { return platform::local_utc_offset(time); }, {}, connection_waiter->get()});
  account_source.attach(&desktop.ai());
  quit.add(app::QuitSequence::Stage::cancel_long_work, [&desktop, &connection_waiter] {
    desktop.ai().cancel_waits();
    (*connection_waiter)->stop();
  });
  // Whatever way this function ends, the worker stops reaching the service
  // before the service goes.
  const std::unique_ptr<AccountSource, void (*)(AccountSource*)> detach_account_source(
      &account_source, [](AccountSource* source) { source->attach(nullptr); });

  // --- speech model download: its own HTTPS client (no total time limit
  // per request; the download sets its own stall limit).
  auto model_http = platform::make_http_client(with_routing(platform::HttpClientOptions{}, seams));
  if (!model_http) return fatal("failed to build the application: " + model_http.error());
  quit.add(app::QuitSequence::Stage::cancel_long_work, [&model_http] { (*model_http)->cancel_all(); });
  app::VoiceModelDownloadPorts model_download_ports{
      model_http->get(),
      [&host] {
        if (host->has_window(shell::labels::voice_prompt)) (void)host->hide(shell::labels::voice_prompt);
      },
      [&application]() -> Status {
        application.spawn_open_window_thread(std::string(shell::labels::voice_install_notice));
        return ok();
      }};

  // Voice dictation: hold the chord, speak, let go, and the text is pasted
  // where the user types. Its workers start at set-up; it stops and joins
  // them when it goes, after the hook thread that feeds it has ended.
  app::VoiceService voice(app::VoiceServicePorts{
      directory, settings, input_ports.key_state, input_ports.layouts, input_ports.last_input,
      platform::make_system_audio_capture(), clock,
      sleeper, *spawner, abandoned_loads,
      app::VoiceDesktopPorts{
          [&host](std::string_view event, std::string_view payload) { (void)host->emit(event, payload); },
          [&indicators] { indicators.show_capture_indicator(); },
          [&indicators] { indicators.set_capture_indicator_state(); },
          [&windows] { return windows.open_window_by_label(shell::labels::voice_prompt); },
          [&host](std::string_view caption, std::string_view text) {
            (void)host->message_box(caption, text, platform::MessageBoxKind::error);
          },
          [&desktop](std::string_view text) { desktop.clipboard().text_paste().paste_text_via_clipboard(text); },
          track, [&settings_reader] { return settings_reader.load().general.ui_language; }, &desktop_windows},
      platform::make_system_audio_output(), std::move(model_download_ports), input_session->hooks_see_user_input()});
  typing.use_voice_hotkey(&voice.dictation().hotkey());
  // Whatever way this function ends, the hook, made before the dictation,
  // stops reaching its chord before it goes.
  const std::unique_ptr<app::TypingAssistance, void (*)(app::TypingAssistance*)> detach_voice_from_hook(
      &typing, [](app::TypingAssistance* hooked) { hooked->use_voice_hotkey(nullptr); });
  dictation_for_shell = &voice.dictation();
  // Whatever way this function ends, the shell stops reaching the dictation
  // before it goes.
  const std::unique_ptr<DictationSlot, void (*)(DictationSlot*)> detach_dictation_from_shell(
      &dictation_for_shell, [](DictationSlot* slot) { *slot = nullptr; });

  // Screenshots: the region capture with its overlay, the region actions,
  // the editor hand-off and text recognition. Without a screen to read the
  // program runs on without them.
  auto opened_screen = platform::make_screen_source();
  if (!opened_screen) log_line("screenshots are not available: " + opened_screen.error());
  const std::unique_ptr<platform::ScreenSource> screen_source =
      opened_screen ? std::move(*opened_screen) : nullptr;
  const auto own_windows = platform::make_own_windows();
  const auto ocr_engine = platform::make_system_ocr_engine();
  // A recognition under way (its first one loads the models) ends at its
  // next step, so the command workers can be joined.
  quit.add(app::QuitSequence::Stage::cancel_long_work, [&ocr_engine] {
    if (ocr_engine) ocr_engine->cancel_all();
  });
  std::optional<screenshot::ScreenshotFeature> screenshots;
  if (screen_source && own_windows && ocr_engine) {
    screenshots.emplace(screenshot::ScreenshotFeatureDeps{
        *host, *native, *screen_source, *own_windows, *ocr_engine, system_clipboard->clipboard(),
        desktop.clipboard().gate(),
        [&desktop](const platform::RgbaImage& image) { desktop.clipboard().history().add_image(image); },
        settings_reader, environment, directory, clock, sleeper, *spawner, track,
        [&windows](std::string_view label) { (void)windows.open_window_by_label(label); },
        [](WallTime time) { return platform::local_utc_offset(time).value_or(std::chrono::seconds(0)); },
        [&windows] { windows.lower_windows_raised_above_screenshot_editor(); }});
    screenshots_for_shell = &*screenshots;
  }
  const std::unique_ptr<ScreenshotSlot, void (*)(ScreenshotSlot*)> detach_screenshots_from_shell(
      &screenshots_for_shell, [](ScreenshotSlot* slot) { *slot = nullptr; });

  // --- global hotkeys: Alt+Y, Alt+N, the screenshot and the clipboard history
  // registered on their own thread; each action hands its work to a thread of
  // its own. The apply step tells the thread when the published record changes.
  // The chords are registered with the user's desktop: the session's own on
  // Windows, grabs on the X server on Linux (whose input session is the
  // simulated one). Without it they go to the session.
  auto opened_session_hotkeys = platform::make_session_hotkeys(*input_session);
  if (!opened_session_hotkeys) log_line("hotkeys go to the input session: " + opened_session_hotkeys.error());
  const std::unique_ptr<platform::HotkeyRegistration> session_hotkeys =
      opened_session_hotkeys ? std::move(*opened_session_hotkeys) : nullptr;
  app::GlobalHotkeys global_hotkeys(app::GlobalHotkeyPorts{
      session_hotkeys ? *session_hotkeys : input_ports.hotkeys, input_ports.messages, input_ports.message_boxes, *spawner, published_hotkeys,
      typing.global_hotkeys_suspended(), [&settings_reader] { return settings_reader.load().general.ui_language; },
      app::GlobalHotkeyActions{[&desktop] { desktop.clipboard().request_history_window(); },
                               shell_ports.start_region_capture,
                               [&desktop](bool is_alt_n) { return desktop.ai().start_hotkey_action(is_alt_n); },
                               [&typing](bool registered) {
                                 typing.remaps().set_clipboard_hotkey_registered(registered);
                               },
                               // A chord taken or freed: the tray and the pages show it now.
                               // The menu is built on the UI thread when the task runs, so it
                               // reads the settings saved by then and comes after any rebuild
                               // the apply step made there (a menu built here from a file not
                               // yet saved would undo that). Before the icon exists its
                               // creation reads the record.
                               [&host, &tray_icon, &typing] {
                                 (void)host->run_on_ui([&tray_icon, &typing] {
                                   (void)tray_icon.refresh_tray_menu();
                                   typing.monitor().emit_hook_status();
                                 });
                               }},
      input_session->hooks_see_user_input(), &typing.served_shortcuts()});
  // An AI chord another program owns, which the user let the keyboard hook
  // take over, reaches the hotkeys' action gate from the hook.
  typing.remaps().use_ai_hotkeys(&global_hotkeys);
  const std::unique_ptr<keyboard_hook::KeyRemaps, void (*)(keyboard_hook::KeyRemaps*)> detach_ai_hotkeys_from_hook(
      &typing.remaps(), [](keyboard_hook::KeyRemaps* remaps) { remaps->use_ai_hotkeys(nullptr); });
  // The screenshot hotkey, and the clipboard-history hotkey the system
  // refused, matched in the keyboard hook open the same as registered ones.
  const keyboard_hook::HookHotkeyActions hook_hotkey_actions{
      [&desktop] { desktop.clipboard().request_history_window(); }, shell_ports.start_region_capture};
  typing.remaps().use_hotkey_actions(&hook_hotkey_actions);
  const std::unique_ptr<keyboard_hook::KeyRemaps, void (*)(keyboard_hook::KeyRemaps*)> detach_hotkey_actions_from_hook(
      &typing.remaps(), [](keyboard_hook::KeyRemaps* remaps) { remaps->use_hotkey_actions(nullptr); });
  // While the recorder records, the desktop's grabs are let go (see
  // post_suspension_changed); detached before the hotkeys go.
  typing.on_global_hotkeys_suspension([&global_hotkeys] { (void)global_hotkeys.post_suspension_changed(); });
  const std::unique_ptr<app::TypingAssistance, void (*)(app::TypingAssistance*)> detach_suspension_from_hotkeys(
      &typing, [](app::TypingAssistance* assistance) { assistance->on_global_hotkeys_suspension({}); });
  // A chord another program held at start is tried again now and then: that
  // program may have quit. Ended before the hotkeys it posts to.
  app::TakenChordRetry taken_chord_retry(sleeper, [&global_hotkeys] { (void)global_hotkeys.post_retry_taken(); });
  // --- end of global hotkeys

  // The settings apply step and the values it publishes.
  app::ApplyPorts apply_ports;
  apply_ports.post_hotkeys_changed = [&global_hotkeys] { return global_hotkeys.post_hotkeys_changed(); };
  apply_ports.apply_hook_settings = [&typing](const config::GeneralConfig& general) {
    typing.apply_hook_settings(general);
  };
  apply_ports.apply_clipboard_settings = [&desktop](const config::GeneralConfig& general) {
    desktop.clipboard().apply_settings(general);
  };
  apply_ports.clear_account_identity = [&statistics_service] { statistics_service.identity().set_account_id(0); };
  apply_ports.track_event = track;
  apply_ports.emit = [&host](std::string_view event, std::string_view payload) { return host->emit(event, payload); };
  apply_ports.retitle_app_windows = [&windows] { windows.retitle_app_windows(); };
  apply_ports.refresh_tray_menu = [&tray_icon] { return tray_icon.refresh_tray_menu(); };
  apply_ports.apply_voice_settings = [&voice] { voice.dictation().apply_voice_settings(); };
  // Where nothing here switches the touchpad or changes the accessibility
  // settings, neither the apply step nor the set-up tries: a try would fail
  // (and the start-up restore would then turn the user's stored lock off) or
  // change only the simulated session. The stored choices stay as they are.
  if (served_system.touchpad_block) {
    apply_ports.set_touchpad_blocked = [&touchpad](bool blocked) { return touchpad.set_touchpad_blocked(blocked); };
  }

  // --- System integration: the accessibility-shortcut policy and the start
  // at sign-in, for the apply step and the set-up.
  const auto user_registry = platform::make_user_registry();
  const auto accessibility_parameters = platform::make_accessibility_parameters();
  if (served_system.accessibility_shortcut_policy) {
    apply_ports.apply_accessibility_shortcut_policy =
        app::apply_step_accessibility_policy(*user_registry, *accessibility_parameters);
  }
  // Start with the system: a Startup-folder shortcut on Windows, an XDG
  // autostart entry on Linux desktops (under XDG_CONFIG_HOME, which every
  // test that runs the program sets to a folder of its own). A refused
  // executable comes back as the error, so the switch is not saved as on
  // while nothing would start.
  // The start at sign-in has neither this command line nor this
  // environment: it is told the data folder when this start was given one,
  // or it would take its own folder and start over as a first run.
  const std::vector<std::string> sign_in_arguments =
      config::runtime_dir_arguments_for_later_starts(arguments, environment);
#ifdef _WIN32
  const auto shell_links = platform::make_shell_links();
  const auto register_at_sign_in = [&environment, &shell_links, &sign_in_arguments](bool enabled) {
    return system::set_launch_on_startup(enabled, environment, *shell_links, sign_in_arguments);
  };
#else
  const auto register_at_sign_in = [&environment, &sign_in_arguments](bool enabled) {
    return system::set_xdg_autostart(enabled, environment, sign_in_arguments);
  };
#endif
  const auto set_launch_on_startup = [&register_at_sign_in](bool enabled) -> Status {
    const auto registered = register_at_sign_in(enabled);
    if (!registered) return fail(registered.error());
    if (registered->warning) return fail(*registered->warning);
    return ok();
  };
  apply_ports.set_launch_on_startup = set_launch_on_startup;
  // --- end of system integration

  app::SettingsApplier applier(settings, published_hotkeys, std::move(apply_ports));

  // The start-up window choice, for set-up and for the onboarding's end.
  const app::StartupWindowPorts window_ports = app::startup_window_ports(
      {application, windows, sleeper, shell_ports.start_region_capture,
       [&voice] { voice.dictation().show_voice_startup_prompt(); }});
  const auto choose_startup_windows = [&window_ports, &startup_request, &directory](const config::AppConfig& record) {
    app::StartupWindowInputs inputs;
    inputs.request = startup_request;
    inputs.start_in_tray = record.general.start_in_tray_enabled;
    inputs.show_settings_on_startup = record.general.show_settings_on_startup_enabled;
    inputs.voice_model_installed = voice_dictation::is_voice_model_installed(directory);
    return app::carry_out_startup_actions(app::choose_startup_actions(inputs), window_ports);
  };

  commands::TaskRuntime runtime(*spawner, command_workers);
  // A model download still running at quit stops (its partial file stays for
  // the next start) so the command workers can be joined.
  quit.add(app::QuitSequence::Stage::cancel_long_work, [&voice] { voice.model_download().stop(); });
  // The speech model's load runs inside the runtime for seconds and cannot
  // be stopped: it is given up, so the dictation's workers can be joined.
  quit.add(app::QuitSequence::Stage::cancel_long_work, [&voice] { voice.abandon_model_load(); });
  // The workers are joined before any service a command reaches goes,
  // whether that service was made before the runtime or after it.
  quit.add(app::QuitSequence::Stage::join_workers, [&runtime] { runtime.stop(); });
  commands::Dispatcher dispatcher(runtime);
  quit.add(app::QuitSequence::Stage::stop_intake, [&dispatcher] { dispatcher.close(); });
  commands::SettingsCommandPorts settings_commands{settings,
                                                   [&applier](config::AppConfig& record) { return applier.apply(record); },
                                                   app::onboarding_record,
                                                   [&](const config::AppConfig& record) {
                                                     if (choose_startup_windows(record) == app::StartupOutcome::quit) {
                                                       application.quit_application();
                                                     }
                                                   },
                                                   [&applier](const config::AppConfig& base, config::AppConfig& edited) {
                                                     return applier.apply_changes(base, edited);
                                                   }};
  commands::KeyboardAssistancePorts assistance;
  assistance.keyboard_installed = [&typing] { return typing.hook().installed(); };
  assistance.keyboard_healthy = [&typing] { return typing.monitor().status().keyboard_healthy; };
  assistance.capture_active = [&typing] { return typing.recorder().active(); };
  assistance.replacement_active = [&typing] { return typing.engine().replacement_active(); };
  assistance.load_settings = [&settings] { return settings.load(); };
  assistance.keyboard_hook_available = input_session->hooks_see_user_input();
  // The auto-switching engine's page commands.
  const auto autoswitch_commands = [&typing](commands::Dispatcher& commands) {
    return autoswitch::add_autoswitch_commands(commands, &typing.console());
  };
  assistance.voice_active = [&voice] { return voice.dictation().state().hotkey_held.load(); };
  if (auto added = commands::register_commands(
          dispatcher, {windows, std::move(settings_commands), assistance, desktop.clipboard_commands(),
                       desktop.ai_commands(), [&indicators] { indicators.hide_startup_indicator(); },
                       autoswitch_commands,
                       [&voice](commands::Dispatcher& to) {
                         return voice_dictation::register_voice_commands(to, voice.dictation());
                       },
                       served_system});
      !added) {
    return fatal("failed to build the application: " + added.error());
  }
  if (screenshots) {
    if (auto added = screenshots->register_commands(dispatcher, [&windows] { windows.start_hidden().clear(); });
        !added) {
      return fatal("failed to build the application: " + added.error());
    }
  }
  // --- speech model download: its two page commands.
  if (auto added = model_download::register_model_download_commands(dispatcher, voice.model_download()); !added) {
    return fatal("failed to build the application: " + added.error());
  }
  // --- hooks: the hook commands, served by the hook monitor ---
  // Each read of the hook status (Health and the settings window read it
  // while they are open) also tries the held chords again, so that what
  // they show of a chord another program let go is true.
  auto hook_ports = hook_monitor::hook_command_ports(typing.monitor());
  hook_ports.status = [status = std::move(hook_ports.status), &global_hotkeys] {
    (void)global_hotkeys.post_retry_taken();
    return status();
  };
  if (auto added = hook_monitor::register_hook_commands(dispatcher, std::move(hook_ports)); !added) {
    return fatal("failed to build the application: " + added.error());
  }
  // A chord just recorded is tried on the desktop before it is stored: on a
  // connection of its own, so a trial never touches the hotkey thread's.
  auto opened_trial_hotkeys = platform::make_session_hotkeys(*input_session);
  const std::unique_ptr<platform::HotkeyRegistration> trial_hotkeys =
      opened_trial_hotkeys ? std::move(*opened_trial_hotkeys) : nullptr;
  hotkeys::ChordTrial chord_trial({trial_hotkeys.get(), typing.served_shortcuts(), input_session->hooks_see_user_input()});
  if (auto added = hotkeys::register_hotkey_commands(dispatcher, typing.recorder(), &chord_trial); !added) {
    return fatal("failed to build the application: " + added.error());
  }
  // --- touchpad: the program's own toggle_touchpad command.
  if (auto added = touchpad.register_commands(dispatcher); !added) {
    return fatal("failed to build the application: " + added.error());
  }

  // Esc in the keyboard hook puts away the history, the screenshot editor
  // and the capture overlay; what it reads of them the UI thread publishes.
  app::ProgramWindowsForHook windows_for_hook(
      *host, app::ProgramWindowActions{[&screenshots] {
                                         if (screenshots) screenshots->editor.reset_editor();
                                       },
                                       [&screenshots] {
                                         if (screenshots) screenshots->capture.spawn_cancel();
                                       }});
  typing.use_program_windows(&windows_for_hook);
  const std::unique_ptr<app::TypingAssistance, void (*)(app::TypingAssistance*)> detach_windows_from_hook(
      &typing, [](app::TypingAssistance* hooked) { hooked->use_program_windows(nullptr); });

  // Closing a window of the program hides it; the program lives on in the
  // tray until it is told to quit.
  host->set_window_event_handler([&desktop, &windows, &windows_for_hook](const platform::WindowEvent& event) {
    if (event.kind == platform::WindowEvent::Kind::focus_changed) {
      desktop.history_window().note_focus(event.label, event.focused);
      windows_for_hook.note_focus(event.label, event.focused);
    }
    return windows.on_window_event(event);
  });
  host->set_invoke_handler(dispatcher.handler());
  host->set_page_grants(context->grants);
  // Without the web view runtime the program lives on from its hooks and
  // tray: no page window is created, and the user is told once why.
  const auto no_page_windows = platform::page_windows_unavailable();
  if (no_page_windows) log_line(*no_page_windows);

  // --- updates: the verified install from the build's mirrors, the hourly
  // check with its notice, the page commands and the statistics worker's
  // start-up hooks.
  auto update_http = platform::make_http_client(with_routing(platform::HttpClientOptions{}, seams));
  if (!update_http) return fatal("failed to build the application: " + update_http.error());
  // An update check or an installer download (which may take half an hour)
  // ends at once at quit.
  quit.add(app::QuitSequence::Stage::cancel_long_work, [&update_http] { (*update_http)->cancel_all(); });
  app::SelfUpdate self_update(
      app::production_update_settings(directory),
      app::SelfUpdatePorts{
          directory, **update_http, clock, sleeper, *spawner, track,
          [&tracker](std::string_view name, const statistics::UpdateContext& update) {
            tracker.track_event_with_update(name, update);
          },
          [&statistics_service] { (void)statistics_service.flush_analytics_queue(); },
          executable_file,
          [](const std::filesystem::path& installer, const std::string& parameters) {
            return platform::shell_open(installer, parameters);
          },
          [&application, &no_page_windows] {
            if (no_page_windows) return false;
            application.spawn_open_window_thread(std::string(shell::labels::update_notice));
            return true;
          },
          [&touchpad] { touchpad.restore_touchpad_on_exit(); }, [](int code) { platform::end_process(code); }});
  if (auto added = self_update.register_commands(dispatcher); !added) {
    return fatal("failed to build the application: " + added.error());
  }
  self_update_slot.attach(&self_update);
  // Whatever way this function ends, the statistics worker stops reaching
  // the self-update before it goes.
  const std::unique_ptr<app::SelfUpdateSlot, void (*)(app::SelfUpdateSlot*)> detach_self_update(
      &self_update_slot, [](app::SelfUpdateSlot* slot) { slot->attach(nullptr); });
  // --- end of updates
  for (const auto& spec : no_page_windows ? std::vector<platform::WindowSpec>{} : context->windows) {
    if (auto created = host->create_window(spec); !created) {
      log_line("page windows are not available: " + created.error());
      break;
    }
  }
  later_launches.attach([&application](std::vector<std::string> launch) {
    return application.hand_on_later_launch(std::move(launch));
  });

  end_requests.attach([&application] { application.request_quit(); });
  const std::unique_ptr<app::EndRequests, void (*)(app::EndRequests*)> detach_end_requests(
      &end_requests, [](app::EndRequests* requests) { requests->detach(); });

  app::OwnedThreads threads;
  // Every owned thread ends and is joined (a hook thread removes its hook on
  // the way out), then the notices' thread.
  quit.add(app::QuitSequence::Stage::stop_threads, [&threads, &notices] {
    threads.stop_all();
    notices.stop();
  });
  app::SetupSteps steps;
  steps.prepare_runtime_layout = [&directory] { return config::prepare_runtime_layout(directory); };
  app::add_settings_steps(steps, settings, applier);
  steps.start_analytics_thread = [&statistics_service] { statistics_service.start_analytics_thread(); };
  if (served_system.accessibility_shortcut_policy) {
    steps.apply_accessibility_shortcut_policy =  // system integration
        app::setup_accessibility_policy(settings, *user_registry, *accessibility_parameters);
  }
  steps.set_launch_on_startup = set_launch_on_startup;  // system integration
  // The built-in word lists take seconds to index; they load beside the rest
  // of the start so the hooks and the tray do not wait for them (until then
  // the engine knows no words and leaves typing alone). A quit never waits
  // for them: the load sees it between its steps and ends within a moment.
  // The log says when they are in.
  steps.load_autoswitch_dictionaries = [&typing, &spawner, &threads] {
    auto loading = (*spawner).spawn({"velutrin-dictionaries", 0}, [&typing] {
      log_line(typing.load_dictionaries() ? "word lists loaded" : "word list load stopped");
    });
    if (!loading) {
      typing.load_dictionaries();
      return;
    }
    threads.keep({"velutrin-dictionaries", std::move(*loading), [&typing] { typing.stop_loading_dictionaries(); }});
  };
  // A first run shows only the onboarding: every window of the program is
  // hidden first, also those the system knows and the window table does not.
  steps.hide_all_app_windows = [&windows] {
    windows.hide_all_app_windows();
    (void)windows.native().hide_own_process_windows();
  };
  steps.show_onboarding_window = [&windows] { return windows.show_onboarding_window(); };
  steps.choose_startup_windows = choose_startup_windows;
  steps.handle_startup_request = [&startup_request, &window_ports] {
    if (!startup_request) return app::StartupOutcome::carry_on;
    // With a request the choice carries out only the request.
    return app::carry_out_startup_actions(app::choose_startup_actions({startup_request}), window_ports);
  };
  // Without page windows there are no orbs either: the user was told once.
  if (!no_page_windows) {
    steps.start_page_engine = [&host] {
      if (auto started = host->start_page_engine(); !started) log_line("failed to start the page engine: " + started.error());
    };
    steps.show_startup_indicator = [&indicators] { indicators.show_startup_indicator(); };
    steps.prepare_capture_indicator = [&indicators] {
      indicators.prepare_capture_indicator();
      indicators.precreate_capture_indicator();
    };
    steps.precreate_startup_indicator = [&indicators] { indicators.precreate_startup_indicator(); };
    steps.precreate_screenshot_overlay = [&screenshots] {
      if (screenshots) screenshots->capture.restyle_existing_overlay();
    };
    steps.create_launcher_bridge_window = [&indicators] { indicators.create_launcher_bridge_window(); };
  }
  steps.init_clipboard_manager = [&desktop] { return desktop.clipboard().start(); };
  steps.init_voice_dictation = [&voice] { return voice.start(); };
  steps.start_keyboard_hook = [&typing] { return typing.start_keyboard_hook(); };
  steps.start_global_hotkey_thread = [&global_hotkeys, &taken_chord_retry, &spawner]() -> Result<app::OwnedThread> {
    auto thread = global_hotkeys.start();
    if (!thread) return fail(thread.error());
    // Without it a freed chord waits for the next settings change, as before.
    if (auto retrying = taken_chord_retry.start(*spawner); !retrying) log_line(retrying.error());
    return app::OwnedThread{"velutrin-global-hotkeys", std::move(*thread),
                            [&global_hotkeys] { global_hotkeys.request_end(); }};
  };
  // --- hooks: the mouse hook, the watchdog, the failsafe, and the monitor's page events ---
  steps.start_mouse_hook = [&typing] { return typing.start_mouse_hook(); };
  steps.start_hook_watchdog = [&typing] { return typing.start_hook_watchdog(); };
  steps.start_modifier_failsafe = [&typing] { return typing.start_modifier_failsafe(); };
  steps.set_hook_monitor_app_handle = [&typing, &host] {
    typing.set_page_event_sink(
        [&host](std::string_view event, std::string_view payload) { (void)host->emit(event, payload); });
  };
  steps.retitle_app_windows = [&windows] { windows.retitle_app_windows(); };
  steps.create_tray_icon = [&tray_icon] { return tray_icon.create(); };
  // A quit that came before set-up (a later launch's --quit-app or the
  // session's end, handed over the moment the application exists) or while
  // it runs leaves the rest of set-up undone.
  steps.quit_requested = [&application] { return application.quit_requested(); };
  // --- touchpad: block again at start when the settings ask for it.
  if (served_system.touchpad_block) {
    steps.restore_touchpad_block = [&touchpad]() -> Result<app::OwnedThread> {
      auto restoring = touchpad.start_restore_block();
      if (!restoring) return fail(restoring.error());
      return app::OwnedThread{"velutrin-touchpad-restore", std::move(*restoring), {}};
    };
  }

  const auto setup = [&]() -> Status {
    print_line("Velutrin " + std::string(build::version) + " (build " + std::string(build::build_number) + ")");
    print_line("runtime directory: " + path_to_utf8(directory));
    std::fflush(stdout);
    auto outcome = app::setup_application({core_mode}, steps, threads);
    if (!outcome) return fail(outcome.error());
    if (*outcome == app::StartupOutcome::quit) {
      application.quit_application();
      return ok();
    }
    if (!core_mode && !no_page_windows) {
      std::shared_ptr<WakeSignal> quitting = sleeper.make_wake_signal();
      auto fallback = spawner->spawn({"velutrin-startup-orb", 0}, [&indicators, quitting] {
        if (!quitting->wait_for(startup_orb_limit)) indicators.hide_startup_indicator();
      });
      if (fallback) threads.keep({"velutrin-startup-orb", std::move(*fallback), [quitting] { quitting->notify(); }});
    }
    if (no_page_windows) {
      notices.show(localization::format_page_runtime_missing_message(settings_reader.load().general.ui_language),
                   platform::MessageBoxKind::warning);
    }
    return ok();
  };
  const auto code = host->run(setup);
  quit.run();
  if (!code) return fatal("Failed to setup app: " + code.error());
  return *code;
}

}  // namespace

int run_program(const std::vector<std::string>& arguments, const ProgramSeams& seams) {
  AbandonedThreads abandoned_loads;
  const int code = run_composed(arguments, seams, abandoned_loads);
  // Every part has gone, the claim with them. A load the quit gave up that
  // still runs inside the inference runtime would meet the runtime's own
  // teardown at an ordinary exit: the process ends here instead, once what
  // it printed is out.
  if (abandoned_loads.any_running()) {
    log_line("a model load the quit gave up still runs: the process ends without it");
    std::fflush(nullptr);
    platform::end_process(code);
  }
  return code;
}

}  // namespace app
}  // namespace velutrin

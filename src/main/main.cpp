#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "common/build_settings.h"
#include "common/log.h"
#include "common/path_text.h"
#include "common/sleeper.h"
#include "common/utf.h"
#include "config/runtime_dir.h"
#include "config/settings_store.h"
#include "main/application.h"
#include "main/command_line.h"
#include "main/instance_message.h"
#include "main/settings_apply.h"
#include "main/settings_file_check.h"
#include "main/setup_sequence.h"
#include "main/startup.h"
#include "main/startup_windows.h"
#include "main/typing_assistance.h"
#include "platform/data_protection.h"
#include "platform/environment.h"
#include "platform/http.h"
#include "platform/input_session.h"
#include "platform/native_host.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/system_info.h"
#include "platform/system_language.h"
#include "platform/termination.h"
#include "platform/threads.h"
#include "platform/tray.h"
#include "shell/app_context.h"
#include "shell/placement.h"
#include "shell/tray_icon.h"
#include "shell/window_labels.h"
#include "shell/window_shell.h"
#include "statistics/settings_source.h"
#include "statistics/statistics_service.h"
#include "system/accessibility_policy.h"
#include "system/launch_on_startup.h"

namespace {

using namespace velutrin;

constexpr std::size_t command_workers = 4;

void print_line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

// Fatal start-up messages go to standard error as they are, without the log
// prefix.
int fatal(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  return app::fatal_exit_code;
}

// Messages of later launches arrive on the listener thread, possibly before
// the application exists; they wait here until it does.
class LaterLaunches {
 public:
  void deliver(std::string message) {
    const std::lock_guard lock(mutex_);
    if (application_ != nullptr) application_->on_instance_message(message);
    else waiting_.push_back(std::move(message));
  }
  void attach(app::Application& application) {
    const std::lock_guard lock(mutex_);
    application_ = &application;
    for (const auto& message : waiting_) application.on_instance_message(message);
    waiting_.clear();
  }

 private:
  std::mutex mutex_;
  app::Application* application_{nullptr};
  std::vector<std::string> waiting_;
};

// The composition root: command line, single instance, the compiled-in
// configuration, the host with its windows and commands, then the event loop
// with the set-up step at its start. Every long-lived thread is owned here and
// joined after the loop ends, whatever ended it (the tray's Exit, a later
// launch's --quit-app, SIGTERM or SIGINT).
int run(const std::vector<std::string>& arguments) {
  // The elevated touchpad helper mode comes first once the touchpad
  // subsystem exists; nothing here handles `--touchpad-mode=` yet.
  const bool core_mode = app::parse_core_mode(arguments);
  const std::optional<app::CommandLineRequest> startup_request = app::parse_command_line_request(arguments);
  // The data folder is chosen once, here, and handed to every part that keeps
  // files.
  const platform::Environment& environment = platform::system_environment();
  const std::filesystem::path directory = config::choose_runtime_dir(arguments, environment);

  const auto spawner = platform::make_system_spawner();
  SystemSleeper sleeper;

  auto context = app::build_context_on_large_stack(
      *spawner, [] { return shell::build_app_context(shell::AssetStore(shell::embedded_pages())); });
  if (!context) return fatal(context.error());

  // One instance per session: a later launch hands its arguments over and
  // ends with 0 before it creates anything.
  LaterLaunches later_launches;
  const auto working_folder = platform::current_working_folder();
  const auto message = app::encode_instance_message({arguments, working_folder.value_or("")});
  if (!message) return fatal("failed to build the application: " + message.error());
  platform::SingleInstanceOptions instance_options;
  instance_options.app_id = context->identity.identifier;
  instance_options.spawner = spawner.get();
  instance_options.sleeper = &sleeper;
  auto instance = platform::claim_single_instance(instance_options, *message, [&later_launches](std::string text) {
    later_launches.deliver(std::move(text));
  });
  if (!instance) return fatal("failed to build the application: " + instance.error());
  if (instance->forwarded) return 0;
  // A quit request with no instance running ends here, before the set-up
  // step changes anything.
  if (startup_request && startup_request->kind == app::CommandLineRequest::Kind::quit) return 0;

  platform::HostOptions host_options;
  host_options.assets = shell::make_asset_resolver(context->assets);
  host_options.app_identifier = context->identity.identifier;
  auto host = platform::make_native_host(std::move(host_options));
  if (!host) return fatal("failed to build the application: cannot open the display");
  auto native = platform::make_native_windows(*host);

  const auto system_language = platform::make_system_language();
  const auto protector = platform::make_user_data_protector();
  config::SettingsStore settings(directory, *system_language, *protector, sleeper);
  const config::SettingsReader& settings_reader = settings;

  // Usage statistics: events recorded from any thread are kept in the queue
  // file and uploaded by the worker that set-up starts.
  platform::initialize_http();
  const SystemClock clock;
  const auto system_info = platform::make_system_info();
  statistics::StatisticsService statistics_service(
      clock, sleeper, *spawner, *system_info, statistics::default_statistics_neighbours(settings_reader),
      statistics::default_statistics_config(directory / "analytics_queue.json", [&environment] {
        return statistics::local_app_data_from(environment);
      }));
  const statistics::EventTracker& tracker = statistics_service.tracker();
  const auto track = [&tracker](std::string_view name) { tracker.track_event(name); };

  // The keyboard path: hook, engine, dictionaries, on the input session of
  // this system.
  const auto input_session = platform::make_input_session();
  app::TypingAssistance typing(*input_session, directory, track);

  shell::ShellPorts shell_ports;
  shell_ports.ui_language = [&settings_reader] { return settings_reader.load().general.ui_language; };
  shell::WindowShell windows(*host, *native, sleeper, *spawner, shell_ports);

  app::ApplicationPorts application_ports;
  application_ports.end_process = [](int code) { platform::end_process(code); };
  application_ports.current_executable_path = [] { return platform::current_executable_path(); };
  application_ports.start_process = [](const std::string& executable, const std::vector<std::string>& args,
                                       const std::string& folder) {
    return platform::start_process(executable, args, folder);
  };
  application_ports.ui_executable_name = std::string(app::ui_executable_file);
  app::Application application(*host, windows, *spawner, application_ports);

  // The tray icon, created last at set-up; its menu follows the settings file.
  const auto tray = platform::make_native_tray(*host);
  shell::TrayPorts tray_ports;
  tray_ports.load_settings = [&settings] { return settings.load(); };
  tray_ports.launch_ui_executable = [&application](const std::string& argument) {
    return application.launch_ui_executable(argument);
  };
  tray_ports.quit_application = [&application] { application.quit_application(); };
  tray_ports.spawn_open_window_thread = [&application](const std::string& label) {
    application.spawn_open_window_thread(label);
  };
  shell::TrayIcon tray_icon(*tray, {shell::default_icon_side, shell::default_icon_side, context->default_icon_rgba},
                            std::move(tray_ports));

  // The settings apply step and the values it publishes.
  app::PublishedHotkeys published_hotkeys;
  app::ApplyPorts apply_ports;
  apply_ports.apply_hook_settings = [&typing](const config::GeneralConfig& general) {
    typing.hook().apply_hook_settings(general);
  };
  apply_ports.clear_account_identity = [&statistics_service] { statistics_service.identity().set_account_id(0); };
  apply_ports.track_event = track;
  apply_ports.emit = [&host](std::string_view event, std::string_view payload) { return host->emit(event, payload); };
  apply_ports.retitle_app_windows = [&windows] { windows.retitle_app_windows(); };
  apply_ports.refresh_tray_menu = [&tray_icon] { return tray_icon.refresh_tray_menu(); };
  // --- System integration: the accessibility-shortcut policy and the start
  // at sign-in, for the apply step and the set-up.
  const auto user_registry = platform::make_user_registry();
  const auto accessibility_parameters = platform::make_accessibility_parameters();
  const auto apply_accessibility_policy = [&user_registry, &accessibility_parameters](config::AppConfig& record) {
    return system::apply_accessibility_shortcut_policy(record.general.disable_windows_accessibility_shortcuts_enabled,
                                                       record.general.accessibility_shortcuts_backup, *user_registry,
                                                       *accessibility_parameters);
  };
  apply_ports.apply_accessibility_shortcut_policy = apply_accessibility_policy;
#ifdef _WIN32
  // A refused executable comes back as the error, so the switch is not saved
  // as on while nothing would start. On Linux the XDG autostart entry
  // (system/xdg_autostart.h) is the counterpart; it is not wired here, so a
  // development build run by the tests never registers itself in the
  // developer's desktop session.
  const auto shell_links = platform::make_shell_links();
  const auto set_launch_on_startup = [&environment, &shell_links](bool enabled) -> Status {
    const auto registered = system::set_launch_on_startup(enabled, environment, *shell_links);
    if (!registered) return fail(registered.error());
    if (registered->warning) return fail(*registered->warning);
    return ok();
  };
  apply_ports.set_launch_on_startup = set_launch_on_startup;
#endif
  // --- end of system integration

  app::SettingsApplier applier(settings, published_hotkeys, std::move(apply_ports));

  // The start-up window choice, for set-up and for the onboarding's end.
  app::StartupWindowPorts window_ports;
  window_ports.hide_onboarding = [&host] {
    if (host->has_window(shell::labels::onboarding)) (void)host->hide(shell::labels::onboarding);
  };
  window_ports.start_region_capture = [&windows, &application_ports] {
    windows.start_hidden().clear();
    application_ports.start_region_capture();
  };
  window_ports.spawn_open_window_thread = [&application](const std::string& label) {
    application.spawn_open_window_thread(label);
  };
  window_ports.hide_all_app_windows = [&windows] { windows.hide_all_app_windows(); };
  // The openers wait for the UI thread, so they run on a short-lived thread.
  window_ports.show_main_window = [&application] { application.spawn_open_window_thread("main"); };
  window_ports.show_settings_window = [&application] { application.spawn_open_window_thread("settings"); };
  const auto choose_startup_windows = [&window_ports, &startup_request](const config::AppConfig& record) {
    app::StartupWindowInputs inputs;
    inputs.request = startup_request;
    inputs.start_in_tray = record.general.start_in_tray_enabled;
    inputs.show_settings_on_startup = record.general.show_settings_on_startup_enabled;
    return app::carry_out_startup_actions(app::choose_startup_actions(inputs), window_ports);
  };

  commands::TaskRuntime runtime(*spawner, command_workers);
  commands::Dispatcher dispatcher(runtime);
  commands::SettingsCommandPorts settings_commands{settings,
                                                   [&applier](config::AppConfig& record) { return applier.apply(record); },
                                                   app::onboarding_record,
                                                   [&](const config::AppConfig& record) {
                                                     if (choose_startup_windows(record) == app::StartupOutcome::quit) {
                                                       application.quit_application();
                                                     }
                                                   }};
  commands::KeyboardAssistancePorts assistance;
  assistance.keyboard_installed = [&typing] { return typing.hook().installed(); };
  // Until the hook monitor judges health, an installed hook counts as healthy.
  assistance.keyboard_healthy = [] { return true; };
  assistance.replacement_active = [&typing] { return typing.engine().replacement_active(); };
  assistance.load_settings = [&settings] { return settings.load(); };
  if (auto added = commands::register_commands(dispatcher, {windows, std::move(settings_commands), assistance});
      !added) {
    return fatal("failed to build the application: " + added.error());
  }

  // Closing a window of the program hides it; the program lives on in the
  // tray until it is told to quit.
  host->set_window_event_handler([&host](const platform::WindowEvent& event) {
    if (event.kind != platform::WindowEvent::Kind::close_requested) return platform::CloseDecision::close;
    return shell::on_close_requested(*host, event.label);
  });
  host->set_invoke_handler(dispatcher.handler());
  host->set_page_grants(context->grants);
  // Without the web view runtime the program lives on from its hooks and
  // tray: no page window is created, and the user is told once why.
  const auto no_page_windows = platform::page_windows_unavailable();
  if (no_page_windows) log_line(*no_page_windows);
  for (const auto& spec : no_page_windows ? std::vector<platform::WindowSpec>{} : context->windows) {
    if (auto created = host->create_window(spec); !created) {
      log_line("page windows are not available: " + created.error());
      break;
    }
  }
  later_launches.attach(application);

  // The system's request to end takes the same way out as the tray's Exit.
  auto termination = platform::watch_termination_requests(*spawner, [&host, &application] {
    (void)host->run_on_ui([&application] { application.quit_application(); });
  });
  if (!termination) log_line("failed to watch for termination requests: " + termination.error());

  app::OwnedThreads threads;
  app::SetupSteps steps;
  steps.prepare_runtime_layout = [&directory] { return config::prepare_runtime_layout(directory); };
  steps.config_exists = [&settings] { return settings.exists(); };
  steps.load_app_config = [&settings] { return settings.load(); };
  steps.settings_readable = [&settings] { return app::settings_file_readable(settings); };
  steps.apply_app_config = [&applier](config::AppConfig& record) { return applier.apply(record); };
  steps.publish_app_config = [&applier](const config::AppConfig& record) { applier.publish(record); };
  steps.start_analytics_thread = [&statistics_service] { statistics_service.start_analytics_thread(); };
  steps.apply_accessibility_shortcut_policy = apply_accessibility_policy;  // system integration
#ifdef _WIN32
  steps.set_launch_on_startup = set_launch_on_startup;  // system integration
#endif
  // The built-in word lists take seconds to read; they load beside the rest
  // of the start so the hooks and the tray do not wait for them (until then
  // the engine knows no words and leaves typing alone).
  steps.load_autoswitch_dictionaries = [&typing, &spawner, &threads] {
    auto loading = (*spawner).spawn({"velutrin-dictionaries", 0}, [&typing] { typing.load_dictionaries(); });
    if (!loading) {
      typing.load_dictionaries();
      return;
    }
    threads.keep({"velutrin-dictionaries", std::move(*loading), {}});
  };
  steps.hide_all_app_windows = [&windows] { windows.hide_all_app_windows(); };
  steps.show_onboarding_window = [&windows] { return windows.show_onboarding_window(); };
  steps.choose_startup_windows = choose_startup_windows;
  steps.handle_startup_request = [&startup_request, &window_ports] {
    if (!startup_request) return app::StartupOutcome::carry_on;
    // With a request the choice carries out only the request.
    return app::carry_out_startup_actions(app::choose_startup_actions({startup_request}), window_ports);
  };
  steps.start_keyboard_hook = [&typing] { return typing.start_keyboard_hook(); };
  steps.retitle_app_windows = [&windows] { windows.retitle_app_windows(); };
  steps.create_tray_icon = [&tray_icon] { return tray_icon.create(); };

  const auto setup = [&]() -> Status {
    print_line("Velutrin " + std::string(build::version) + " (build " + std::string(build::build_number) + ")");
    print_line("runtime directory: " + path_to_utf8(directory));
    std::fflush(stdout);
    auto outcome = app::setup_application({core_mode}, steps, threads);
    if (!outcome) return fail(outcome.error());
    if (*outcome == app::StartupOutcome::quit) application.quit_application();
    if (no_page_windows) {
      // On a thread of its own, so that the box waits for the user and
      // nothing else does.
      auto notice = spawner->spawn({"velutrin-notice", 0}, [&host, &context, text = *no_page_windows] {
        (void)host->message_box(context->identity.product_name, text, platform::MessageBoxKind::warning);
      });
      if (notice) notice->detach();
    }
    return ok();
  };
  const auto code = host->run(setup);
  // The quit steps: every owned thread ends and is joined (a hook thread
  // removes its hook on the way out), then the single instance is released.
  threads.stop_all();
  if (!code) return fatal("Failed to setup app: " + code.error());
  return *code;
}

}  // namespace

#ifdef _WIN32
// Windows hands the command line over in UTF-16; the program works in UTF-8.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    const std::wstring_view wide(argv[i]);
    arguments.push_back(velutrin::utf16_to_utf8(std::u16string(wide.begin(), wide.end())));
  }
  return run(arguments);
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv, argv + argc)); }
#endif

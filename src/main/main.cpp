#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatcher.h"
#include "commands/shell_commands.h"
#include "common/build_settings.h"
#include "common/log.h"
#include "common/path_text.h"
#include "common/sleeper.h"
#include "common/utf.h"
#include "config/runtime_dir.h"
#include "config/settings_access.h"
#include "config/settings_store.h"
#include "main/application.h"
#include "main/command_line.h"
#include "main/instance_message.h"
#include "main/startup.h"
#include "platform/data_protection.h"
#include "platform/http.h"
#include "platform/native_host.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/system_info.h"
#include "platform/system_language.h"
#include "platform/threads.h"
#include "shell/app_context.h"
#include "shell/placement.h"
#include "shell/window_shell.h"
#include "statistics/event_tracker.h"
#include "statistics/settings_source.h"
#include "statistics/statistics_service.h"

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
// with the set-up step at its start.
int run(const std::vector<std::string>& arguments) {
  // The elevated touchpad helper mode comes first once the touchpad
  // subsystem exists; nothing here handles `--touchpad-mode=` yet.
  const bool core_mode = app::parse_core_mode(arguments);
  const std::optional<app::CommandLineRequest> startup_request = app::parse_command_line_request(arguments);
  config::init_runtime_dir(arguments);
  const auto directory = config::runtime_dir();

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
  const config::SettingsStoreInstallation installed(settings);

  // Usage statistics: events recorded from any thread are kept in the queue
  // file and uploaded by the worker that set-up starts.
  platform::initialize_http();
  const SystemClock clock;
  const auto system_info = platform::make_system_info();
  statistics::StatisticsService statistics_service(
      clock, sleeper, *spawner, *system_info, statistics::default_statistics_neighbours(),
      statistics::default_statistics_config(directory / "analytics_queue.json",
                                            statistics::local_app_data_from_environment));
  statistics::install_event_tracker(&statistics_service.tracker());

  shell::ShellPorts shell_ports;
  shell_ports.ui_language = [] { return config::load_app_config().general.ui_language; };
  shell::WindowShell windows(*host, *native, sleeper, *spawner, shell_ports);

  commands::TaskRuntime runtime(*spawner, command_workers);
  commands::Dispatcher dispatcher(runtime);
  if (auto added = commands::add_shell_commands(dispatcher, windows); !added) {
    return fatal("failed to build the application: " + added.error());
  }

  app::ApplicationPorts application_ports;
  application_ports.end_process = [](int code) { platform::end_process(code); };
  application_ports.current_executable_path = [] { return platform::current_executable_path(); };
  application_ports.start_process = [](const std::string& executable, const std::vector<std::string>& args,
                                       const std::string& folder) {
    return platform::start_process(executable, args, folder);
  };
  application_ports.ui_executable_name = std::string(app::ui_executable_file);
  app::Application application(*host, windows, *spawner, application_ports);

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
      return fatal("failed to build the application: " + created.error());
    }
  }
  later_launches.attach(application);

  const auto setup = [&]() -> Status {
    if (auto prepared = config::prepare_runtime_layout(); !prepared) {
      log_line("failed to prepare runtime layout: " + prepared.error());
    }
    const bool existed = config::config_exists();
    const config::AppConfig loaded = config::load_app_config();
    print_line("Velutrin " + std::string(build::version) + " (build " + std::string(build::build_number) + ")");
    print_line("runtime directory: " + path_to_utf8(directory));
    print_line("settings: " + path_to_utf8(settings.settings_path()) + (existed ? "" : " (not created yet; defaults)"));
    print_line("interface language: " + loaded.general.ui_language + ", theme: " + loaded.general.theme);
    std::fflush(stdout);
    statistics_service.start_analytics_thread();
    windows.retitle_app_windows();
    // The full start-up window choice belongs to the shell's start-up step;
    // until it exists: a request is carried out, a first run shows the
    // onboarding, otherwise the main window opens unless the settings keep
    // the program in the tray.
    if (startup_request) {
      application.handle_command_line_request(*startup_request);
    } else if (!core_mode && !existed) {
      if (auto shown = windows.show_onboarding_window(); !shown) {
        log_line("failed to open onboarding window: " + shown.error());
      }
    } else if (!core_mode && !loaded.general.start_in_tray_enabled) {
      application.spawn_open_window_thread("main");
    }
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

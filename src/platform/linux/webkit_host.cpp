#include "platform/linux/webkit_host.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
// Xlib's macros would rename our own types below.
#undef Status
#undef None
#undef Bool

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "common/log.h"
#include "platform/page_protocol.h"
#include "platform/page_router.h"
#include "platform/page_window_ops.h"
#include "platform/save_file_name.h"
#include "platform/ui_answer.h"
#include "platform/user_data_files.h"

namespace velutrin::platform::gtk {
namespace {

namespace protocol = page_protocol;
using namespace std::chrono_literals;

constexpr std::string_view scheme = "velutrin";
constexpr std::string_view origin = "velutrin://app/";

std::string not_running_text() { return "the event loop is not running"; }

// Tasks other threads post to the UI thread, in order. Each post adds one
// source to the main context, which runs the oldest task; the sources share
// the queue with the host and may outlive it when no loop comes round to
// them again.
struct UiTasks {
  std::mutex mutex;
  std::deque<std::function<void()>> queue;
  bool ended{false};

  static gboolean run_oldest(gpointer data) {
    auto& tasks = **static_cast<std::shared_ptr<UiTasks>*>(data);
    std::function<void()> task;
    {
      const std::lock_guard lock(tasks.mutex);
      if (tasks.queue.empty()) return G_SOURCE_REMOVE;
      task = std::move(tasks.queue.front());
      tasks.queue.pop_front();
    }
    task();
    return G_SOURCE_REMOVE;
  }

  // The loop is over: what is still queued never runs. Each task goes here,
  // outside the lock, and a thread waiting for its answer hears at once that
  // none will come.
  void end() {
    std::deque<std::function<void()>> dropped;
    {
      const std::lock_guard lock(mutex);
      ended = true;
      dropped.swap(queue);
    }
    dropped.clear();
  }
};

// The page port over the script message handler; frames arrive through
// window.__velutrinDeliver, which only the host calls.
constexpr std::string_view transport_script = R"JS(
  velutrinTransportSend = (text) => {
    window.webkit.messageHandlers.velutrin.postMessage(text).catch((error) => console.error(error));
  };
  Object.defineProperty(window, '__velutrinDeliver', { value: deliver });
)JS";

GdkRGBA to_gdk(Rgba colour) {
  return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
}

template <class T>
struct GObjectUnref {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};

}  // namespace

class WebKitHost final : public Host, public WebKitHostHandle {
 public:
  // GTK must be initialised (gtk_init_check) on this thread first.
  explicit WebKitHost(HostOptions options) : options_(std::move(options)), ui_thread_(std::this_thread::get_id()) {
    context_ = new_private_context();
    auto* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.data());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.data());
    webkit_web_context_register_uri_scheme(context_, scheme.data(), &WebKitHost::on_scheme_request, this, nullptr);
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  }

  // The web view keeps its storage and cache in folders of its own under the
  // user's data and cache folders: "velutrin" itself is where the program's
  // own files live when run from scripts/run, and the web view's storage/
  // and mediakeys/ have no place beside Velutrin.ini. Left to itself it
  // creates them with the umask's wide mode, so they are made (or narrowed
  // to) user-only first and handed to it by name.
  static WebKitWebContext* new_private_context() {
    const std::filesystem::path data = std::filesystem::path(g_get_user_data_dir()) / "velutrin" / "webview";
    const std::filesystem::path cache = std::filesystem::path(g_get_user_cache_dir()) / "velutrin" / "webview";
    for (const auto& folder : {data, cache}) {
      if (auto made = create_private_directories(folder); !made) {
        log_line("cannot prepare the web view's folder: " + made.error());
      }
    }
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);  // the context holds its own reference
    return context;
  }

  ~WebKitHost() override {
    ui_tasks_->end();
    if (background_source_ != 0) g_source_remove(background_source_);
    g_cancellable_cancel(frames_cancellable_);
    g_object_unref(frames_cancellable_);
    for (auto& [label, window] : windows_) {
      if (window->widget != nullptr) {
        g_signal_handlers_disconnect_by_data(window->widget, window.get());
        g_signal_handlers_disconnect_by_data(window->view, window.get());
        gtk_widget_destroy(window->widget);
      }
    }
    windows_.clear();
    if (engine_view_ != nullptr) {
      gtk_widget_destroy(GTK_WIDGET(engine_view_));
      g_object_unref(engine_view_);
    }
    g_object_unref(context_);
  }

  Host& host() override { return *this; }

  // --- UI thread ---
  Status run_on_ui(std::function<void()> task) override {
    if (is_ui_thread()) {
      task();
      return ok();
    }
    {
      const std::lock_guard lock(ui_tasks_->mutex);
      if (ui_tasks_->ended) return fail(not_running_text());
      ui_tasks_->queue.push_back(std::move(task));
    }
    // Always a source for the UI thread's loop to run, never run here: a
    // posting thread that found the main context free (before the loop has
    // taken it) would otherwise take it and run the task itself, GTK beside
    // the UI thread's, and hold the context while waiting for an answer of
    // its own that only a loop could give.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &UiTasks::run_oldest,
                          new std::shared_ptr<UiTasks>(ui_tasks_),  // owned by the source
                          [](gpointer data) { delete static_cast<std::shared_ptr<UiTasks>*>(data); });
    (void)g_source_attach(source, nullptr);  // the default context, woken
    g_source_unref(source);                  // the context holds it until it has run
    return ok();
  }

  bool is_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }

  Result<int> run(std::function<Status()> setup) override {
    ui_thread_ = std::this_thread::get_id();
    if (setup) {
      if (auto status = setup(); !status) {
        end();
        return fail(status.error());
      }
    }
    if (!exit_code_) {
      running_ = true;
      gtk_main();
      running_ = false;
    }
    end();
    return exit_code_.value_or(0);
  }

  void exit(int code) override {
    (void)run_on_ui([this, code] {
      if (!exit_code_) exit_code_ = code;
      // A dialog runs a loop of its own that would keep the program up until
      // the user answers it: each is answered as if closed, and no new one
      // opens from here on.
      closing_dialogs_ = true;
      for (GtkDialog* dialog : open_dialogs_) gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT);
      if (gtk_main_level() > 0) gtk_main_quit();
    });
  }

  Status start_page_engine() override {
    return run_on_ui([this] { ensure_engine_view(); });
  }

  // --- windows ---
  Status create_window(const WindowSpec& spec) override {
    return on_ui<Status>([this, spec]() -> Status { return create_on_ui(spec); });
  }

  // The window goes at once: its label is free for a new window before this
  // returns, and nothing of it (signals, pending frames) reaches the next.
  Status destroy_window(std::string_view label) override {
    return on_ui<Status>([this, name = std::string(label)]() -> Status {
      const auto found = windows_.find(name);
      if (found == windows_.end()) return fail(window_not_found_text(name));
      std::unique_ptr<PageWindow> window = std::move(found->second);
      windows_.erase(found);
      {
        const std::lock_guard lock(labels_mutex_);
        labels_.erase(name);
      }
      if (window->widget != nullptr) {
        g_signal_handlers_disconnect_by_data(window->widget, window.get());
        g_signal_handlers_disconnect_by_data(window->view, window.get());
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(window->view), window.get());
        gtk_widget_destroy(window->widget);
        window->widget = nullptr;
      }
      first_load_done(*window);
      return ok();
    });
  }

  bool has_window(std::string_view label) override {
    const std::lock_guard lock(labels_mutex_);
    return labels_.contains(label);
  }

  std::vector<std::string> window_labels() override {
    const std::lock_guard lock(labels_mutex_);
    return {labels_.begin(), labels_.end()};
  }

  Status show(std::string_view label) override {
    return with_window(label, [this](PageWindow& w) {
      request_page(w);
      gtk_widget_show(w.widget);
    });
  }
  // However a window is hidden (by label, through its native handle, with
  // all of the process's windows), its page's first-frame wait ends with it:
  // see on_hidden.
  Status hide(std::string_view label) override {
    return with_window(label, [](PageWindow& w) { gtk_widget_hide(w.widget); });
  }
  Status minimize(std::string_view label) override {
    return with_window(label, [](PageWindow& w) { gtk_window_iconify(GTK_WINDOW(w.widget)); });
  }
  Status maximize(std::string_view label) override {
    return with_window(label, [](PageWindow& w) { gtk_window_maximize(GTK_WINDOW(w.widget)); });
  }
  Status unminimize(std::string_view label) override {
    return with_window(label, [](PageWindow& w) { gtk_window_deiconify(GTK_WINDOW(w.widget)); });
  }
  Status set_focus(std::string_view label) override {
    return with_window(label, [this](PageWindow& w) {
      request_page(w);
      gtk_window_present_with_time(GTK_WINDOW(w.widget), GDK_CURRENT_TIME);
      gtk_widget_grab_focus(GTK_WIDGET(w.view));
    });
  }
  // The page asks after its press has reached it; the window manager moves
  // the window from the point of that press for as long as the button stays
  // down (GDK moves it itself where no window manager offers the move).
  Status start_dragging(std::string_view label) override {
    return on_ui<Status>([this, name = std::string(label)]() -> Status {
      PageWindow* window = find(name);
      if (window == nullptr) return fail(window_not_found_text(name));
      if (!window->press.down) return fail("the pointer button is no longer pressed");
      window->press.down = false;  // the window manager takes the release
      window->moving = true;
      gtk_window_begin_move_drag(GTK_WINDOW(window->widget), static_cast<gint>(window->press.button),
                                 static_cast<gint>(window->press.x_root), static_cast<gint>(window->press.y_root),
                                 window->press.time);
      release_press_in_page(*window);
      return ok();
    });
  }
  Status center(std::string_view label) override {
    return with_window(label, [](PageWindow& w) { centre_on_monitor(GTK_WINDOW(w.widget)); });
  }
  Status set_title(std::string_view label, std::string_view title) override {
    return with_window(label, [title = std::string(title)](PageWindow& w) {
      gtk_window_set_title(GTK_WINDOW(w.widget), title.c_str());
    });
  }
  Status set_inner_size(std::string_view label, LogicalSize size) override {
    return with_window(label, [size](PageWindow& w) {
      gtk_window_resize(GTK_WINDOW(w.widget), static_cast<gint>(size.width), static_cast<gint>(size.height));
    });
  }
  Status set_min_size(std::string_view label, std::optional<LogicalSize> size) override {
    return with_window(label, [size](PageWindow& w) {
      w.spec.min_size = size;
      apply_size_limits(w);
    });
  }
  Status set_always_on_top(std::string_view label, bool on_top) override {
    return with_window(label, [on_top](PageWindow& w) { gtk_window_set_keep_above(GTK_WINDOW(w.widget), on_top); });
  }
  Status set_shadow(std::string_view label, bool) override {
    // Undecorated GTK windows draw no shadow of their own.
    return with_window(label, [](PageWindow&) {});
  }
  Status set_background(std::string_view label, Rgba colour) override {
    return with_window(label, [colour](PageWindow& w) { paint_window_background(w, colour); });
  }
  Status set_webview_background(std::string_view label, Rgba colour) override {
    return with_window(label, [colour](PageWindow& w) {
      const GdkRGBA rgba = to_gdk(colour);
      webkit_web_view_set_background_color(w.view, &rgba);
    });
  }
  Result<bool> is_visible(std::string_view label) override {
    return query<bool>(label, [](PageWindow& w) { return gtk_widget_get_visible(w.widget) != FALSE; });
  }
  Result<LogicalSize> inner_size(std::string_view label) override {
    return query<LogicalSize>(label, [](PageWindow& w) {
      gint width = 0;
      gint height = 0;
      gtk_window_get_size(GTK_WINDOW(w.widget), &width, &height);
      return LogicalSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    });
  }
  Result<NativeHandle> native_handle(std::string_view label) override {
    return query<NativeHandle>(label, [](PageWindow& w) {
      gtk_widget_realize(w.widget);
      GdkWindow* gdk_window = gtk_widget_get_window(w.widget);
      if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return NativeHandle{};
      return NativeHandle{NativeHandle::Kind::x11, static_cast<std::uint64_t>(gdk_x11_window_get_xid(gdk_window))};
    });
  }

  // --- pages ---
  void set_invoke_handler(InvokeHandler handler) override { invoke_handler_ = std::move(handler); }
  void set_window_event_handler(WindowEventHandler handler) override { event_handler_ = std::move(handler); }
  void set_page_grants(PageGrants grants) override { grants_ = std::move(grants); }

  Status emit(std::string_view event, std::string_view payload_json) override {
    if (!protocol::is_json(payload_json)) return fail("event payload is not JSON");
    return run_on_ui([this, frame = protocol::event_frame(event, payload_json)] {
      for (auto& [label, window] : windows_) deliver(*window, frame);
    });
  }

  Status emit_to(std::string_view label, std::string_view event, std::string_view payload_json) override {
    if (!protocol::is_json(payload_json)) return fail("event payload is not JSON");
    if (!has_window(label)) return fail(window_not_found_text(label));
    return with_window(label, [frame = protocol::event_frame(event, payload_json)](PageWindow& w) { deliver(w, frame); });
  }

  Status eval(std::string_view label, std::string_view script) override {
    return with_window(label, [script = std::string(script)](PageWindow& w) {
      webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    });
  }

  // --- native services ---
  Status message_box(std::string_view title, std::string_view text, MessageBoxKind kind) override {
    return on_ui<Status>([&]() -> Status {
      if (closing_dialogs_) return ok();
      const GtkMessageType type = kind == MessageBoxKind::error     ? GTK_MESSAGE_ERROR
                                  : kind == MessageBoxKind::warning ? GTK_MESSAGE_WARNING
                                                                    : GTK_MESSAGE_INFO;
      GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                                 std::string(text).c_str());
      gtk_window_set_title(GTK_WINDOW(dialog), std::string(title).c_str());
      gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
      (void)run_dialog(GTK_DIALOG(dialog));
      gtk_widget_destroy(dialog);
      return ok();
    });
  }

  Result<std::optional<std::string>> save_file_dialog(const SaveFileRequest& request) override {
    return on_ui<Result<std::optional<std::string>>>([&]() -> Result<std::optional<std::string>> {
      if (closing_dialogs_) return std::optional<std::string>();
      // Owned by the page's window: above it (the screenshot windows stay
      // on top of everything else) and blocking it while it is open.
      PageWindow* owner = request.owner_label.empty() ? nullptr : find(request.owner_label);
      GtkWindow* parent = owner != nullptr && owner->widget != nullptr ? GTK_WINDOW(owner->widget) : nullptr;
      GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                      "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT,
                                                      nullptr);
      gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
      gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
      auto* chooser = GTK_FILE_CHOOSER(dialog);
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (!request.default_folder.empty()) gtk_file_chooser_set_current_folder(chooser, request.default_folder.c_str());
      if (!request.default_name.empty()) gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
      for (const auto& [name, patterns] : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, name.c_str());
        for (std::string_view rest = patterns; !rest.empty();) {
          const auto end = rest.find(';');
          gtk_file_filter_add_pattern(filter, std::string(rest.substr(0, end)).c_str());
          rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        gtk_file_chooser_add_filter(chooser, filter);
      }
      std::optional<std::string> chosen;
      while (!chosen && run_dialog(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        gchar* path = gtk_file_chooser_get_filename(chooser);
        if (path == nullptr) break;
        const std::string typed = path;
        g_free(path);
        // GTK adds no extension of its own. The dialog asked about
        // replacing the name as typed; when the completed name is another
        // file that exists, the dialog comes back with that name so the
        // user is asked about that file instead.
        std::string completed = with_default_extension(typed, request.default_extension);
        if (completed != typed && std::filesystem::exists(completed)) {
          gtk_file_chooser_set_current_name(chooser, std::filesystem::path(completed).filename().c_str());
          continue;
        }
        chosen = std::move(completed);
      }
      gtk_widget_destroy(dialog);
      return chosen;
    });
  }

  // --- test extras ---
  bool pump_until(const std::function<bool()>& done, int timeout_ms) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (g_main_context_pending(nullptr) == FALSE) std::this_thread::sleep_for(2ms);
      while (g_main_context_pending(nullptr) != FALSE) g_main_context_iteration(nullptr, FALSE);
    }
    return true;
  }

  Result<SnapshotSummary> snapshot(std::string_view label, int timeout_ms) override {
    PageWindow* window = find(label);
    if (window == nullptr) return fail(window_not_found_text(label));
    struct Outcome {
      bool done{false};
      cairo_surface_t* surface{nullptr};
      std::string error;
    } outcome;
    webkit_web_view_get_snapshot(
        window->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Outcome*>(data);
          GError* error = nullptr;
          out->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (error != nullptr) {
            out->error = error->message;
            g_error_free(error);
          }
          out->done = true;
        },
        &outcome);
    if (!pump_until([&] { return outcome.done; }, timeout_ms)) return fail("snapshot timed out");
    if (outcome.surface == nullptr) return fail("snapshot failed: " + outcome.error);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    // Copy into a known image format before reading pixels.
    const int width = cairo_image_surface_get_width(outcome.surface) > 0 ? cairo_image_surface_get_width(outcome.surface)
                                                                        : 0;
    cairo_surface_destroy(image);
    image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width > 0 ? width : 1,
                                       std::max(cairo_image_surface_get_height(outcome.surface), 1));
    cairo_t* cr = cairo_create(image);
    cairo_set_source_surface(cr, outcome.surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    SnapshotSummary summary;
    summary.width = cairo_image_surface_get_width(image);
    summary.height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    std::set<std::uint32_t> colours;
    for (int y = 0; y < summary.height && colours.size() < 1000; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < summary.width; ++x) colours.insert(row[x]);
    }
    summary.distinct_colours = static_cast<int>(colours.size());
    cairo_surface_destroy(image);
    cairo_surface_destroy(outcome.surface);
    return summary;
  }

  Result<ScreenRect> frame(std::string_view label) override {
    return query<ScreenRect>(label, [](PageWindow& w) {
      GdkWindow* gdk_window = gtk_widget_get_window(w.widget);
      if (gdk_window == nullptr) return ScreenRect{};
      gint x = 0;
      gint y = 0;
      gdk_window_get_origin(gdk_window, &x, &y);
      const int width = gdk_window_get_width(gdk_window);
      const int height = gdk_window_get_height(gdk_window);
      return ScreenRect{x, y, x + width, y + height};
    });
  }

  Result<ScreenRect> work_area() override {
    return on_ui<Result<ScreenRect>>([]() -> Result<ScreenRect> {
      GdkDisplay* display = gdk_display_get_default();
      GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
      if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
      if (monitor == nullptr) return fail("no monitor");
      GdkRectangle area{};
      gdk_monitor_get_workarea(monitor, &area);
      const int scale = gdk_monitor_get_scale_factor(monitor);
      return ScreenRect{area.x * scale, area.y * scale, (area.x + area.width) * scale, (area.y + area.height) * scale};
    });
  }

  Result<bool> is_active(std::string_view label) override {
    return query<bool>(label, [](PageWindow& w) { return gtk_window_has_toplevel_focus(GTK_WINDOW(w.widget)) != FALSE; });
  }

  Result<int> open_dialog_count() override {
    return on_ui<Result<int>>([this]() -> Result<int> { return static_cast<int>(open_dialogs_.size()); });
  }

  // For the native window calls: the GTK window behind an X11 id.
  GtkWindow* window_for_handle(NativeHandle handle) {
    for (auto& [label, window] : windows_) {
      GdkWindow* gdk_window = gtk_widget_get_window(window->widget);
      if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window) &&
          static_cast<std::uint64_t>(gdk_x11_window_get_xid(gdk_window)) == handle.value) {
        return GTK_WINDOW(window->widget);
      }
    }
    return nullptr;
  }

  // A window shown through its native handle (the indicators) needs its
  // page as much as one shown by label. UI thread only.
  void page_window_shown(GtkWindow* shown) {
    for (auto& [label, window] : windows_) {
      if (window->widget == GTK_WIDGET(shown)) request_page(*window);
    }
  }

  // Runs a dialog's own loop, known to exit() while it runs. UI thread only.
  gint run_dialog(GtkDialog* dialog) {
    open_dialogs_.insert(dialog);
    const gint response = gtk_dialog_run(dialog);
    open_dialogs_.erase(dialog);
    return response;
  }

  template <class T>
  T on_ui(const std::function<T()>& work) {
    if (is_ui_thread()) return work();
    // Posted before the loop runs, the task waits for it to start.
    if (ended_.load()) return T(fail(not_running_text()));
    return answer_from_ui<T>([this](std::function<void()> task) { return run_on_ui(std::move(task)); }, work,
                             ui_answer_timeout);
  }

 private:
  struct PageWindow {
    WebKitHost* host{nullptr};
    WindowSpec spec;
    GtkWidget* widget{nullptr};
    WebKitWebView* view{nullptr};
    std::uint64_t generation{0};  // one per page load
    bool focused{false};
    // Between a move the page asked for and its end; a focus loss seen
    // meanwhile is held back (see on_focus_out).
    bool moving{false};
    bool focus_out_held{false};
    bool page_requested{false};      // its page was asked for (shown, or its turn came)
    bool first_load_pending{false};  // that first load has not finished yet
    // The last primary press on the page, for a move the page asks for.
    struct Press {
      bool down{false};
      guint button{0};
      double x{0};  // in the web view
      double y{0};
      double x_root{0};
      double y_root{0};
      guint32 time{0};
      guint state{0};
    } press;
  };

  PageWindow* find(std::string_view label) {
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.get();
  }

  // The move has the button now and its release never reaches the page,
  // which would take the next press as part of a button already down and
  // start no drag from it. The page is told of the release at once, at the
  // point of the press. UI thread only.
  static void release_press_in_page(PageWindow& window) {
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(window.view));
    if (target == nullptr) return;
    GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
    release->button.window = GDK_WINDOW(g_object_ref(target));
    release->button.send_event = TRUE;
    release->button.time = window.press.time;
    release->button.x = window.press.x;
    release->button.y = window.press.y;
    release->button.x_root = window.press.x_root;
    release->button.y_root = window.press.y_root;
    release->button.state = window.press.state | GDK_BUTTON1_MASK;
    release->button.button = window.press.button;
    if (GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target))) {
      gdk_event_set_device(release, gdk_seat_get_pointer(seat));
    }
    gtk_widget_event(GTK_WIDGET(window.view), release);
    gdk_event_free(release);
  }

  // A focus loss held back during the move is told now unless the focus
  // has come back meanwhile (the window manager hands it back just after).
  void move_ended(PageWindow& window) {
    window.moving = false;
    if (!window.focus_out_held) return;
    constexpr guint settle_ms = 150;
    (void)g_timeout_add(
        settle_ms,
        [](gpointer raw) -> gboolean {
          const std::unique_ptr<std::pair<WebKitHost*, std::string>> pair(
              static_cast<std::pair<WebKitHost*, std::string>*>(raw));
          PageWindow* waited = pair->first->find(pair->second);
          if (waited == nullptr || waited->widget == nullptr || !waited->focus_out_held || waited->moving) {
            return G_SOURCE_REMOVE;
          }
          waited->focus_out_held = false;
          GdkWindow* target = gtk_widget_get_window(waited->widget);
          if (target == nullptr) return G_SOURCE_REMOVE;
          GdkEvent* lost = gdk_event_new(GDK_FOCUS_CHANGE);
          lost->focus_change.window = GDK_WINDOW(g_object_ref(target));
          lost->focus_change.send_event = TRUE;
          lost->focus_change.in = FALSE;
          gtk_widget_event(waited->widget, lost);
          gdk_event_free(lost);
          return G_SOURCE_REMOVE;
        },
        new std::pair<WebKitHost*, std::string>(this, window.spec.label));
  }


  Status with_window(std::string_view label, std::function<void(PageWindow&)> change) {
    return on_ui<Status>([this, name = std::string(label), change = std::move(change)]() -> Status {
      PageWindow* window = find(name);
      if (window == nullptr) return fail(window_not_found_text(name));
      change(*window);
      return ok();
    });
  }

  template <class T>
  Result<T> query(std::string_view label, std::function<T(PageWindow&)> read) {
    return on_ui<Result<T>>([this, name = std::string(label), read = std::move(read)]() -> Result<T> {
      PageWindow* window = find(name);
      if (window == nullptr) return fail(window_not_found_text(name));
      return read(*window);
    });
  }

  static void deliver(PageWindow& window, const std::string& frame) {
    const std::string script = "window.__velutrinDeliver && window.__velutrinDeliver(" + protocol::quoted(frame) + ")";
    webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }

  static void apply_size_limits(PageWindow& window) {
    GdkGeometry geometry{};
    int hints = 0;
    if (window.spec.min_size) {
      geometry.min_width = static_cast<gint>(window.spec.min_size->width);
      geometry.min_height = static_cast<gint>(window.spec.min_size->height);
      hints |= GDK_HINT_MIN_SIZE;
    }
    if (window.spec.max_size) {
      geometry.max_width = static_cast<gint>(window.spec.max_size->width);
      geometry.max_height = static_cast<gint>(window.spec.max_size->height);
      hints |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(window.widget), nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }

  static void paint_window_background(PageWindow& window, Rgba colour) {
    GtkCssProvider* provider = gtk_css_provider_new();
    const std::string css = "window { background-color: rgba(" + std::to_string(colour.red) + "," +
                            std::to_string(colour.green) + "," + std::to_string(colour.blue) + "," +
                            std::to_string(colour.alpha / 255.0) + "); }";
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window.widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
  }

  static void centre_on_monitor(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    GdkMonitor* monitor = gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window)
                                                : gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    gint width = 0;
    gint height = 0;
    gtk_window_get_size(window, &width, &height);
    gtk_window_move(window, area.x + std::max((area.width - width) / 2, 0), area.y + std::max((area.height - height) / 2, 0));
  }

  // The pages are forms and lists that the CPU draws in a few milliseconds.
  // Drawing them through the GPU makes the web process set up OpenGL before
  // its first frame, which costs the user a grey window for hundreds of
  // milliseconds at every start (more where GL is done in software), and on
  // a desktop whose GL driver is broken leaves the windows blank. Every view
  // is made with these settings, so no page starts on the GPU and then
  // leaves it.
  static std::unique_ptr<WebKitSettings, GObjectUnref<WebKitSettings>> page_settings() {
    std::unique_ptr<WebKitSettings, GObjectUnref<WebKitSettings>> settings(webkit_settings_new());
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return settings;
  }

  // Not in any window and never shown: it only holds the web process that
  // every page view is related to, so all pages share that one process
  // instead of each starting (and initialising) one of their own. An empty
  // document on the pages' own origin keeps later page loads in it.
  void ensure_engine_view() {
    if (engine_view_ != nullptr) return;
    engine_view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", page_settings().get(), nullptr));
    g_object_ref_sink(engine_view_);
    webkit_web_view_load_html(engine_view_, "", std::string(origin).c_str());
  }

  // A window's page is asked for once: at once when the window is shown,
  // otherwise when its turn in the background comes.
  void request_page(PageWindow& window) {
    if (window.page_requested) return;
    window.page_requested = true;
    window.first_load_pending = true;
    const std::string address = std::string(origin) + window.spec.entry;
    webkit_web_view_load_uri(window.view, address.c_str());
  }

  void first_load_done(PageWindow& window) {
    if (!window.first_load_pending) return;
    window.first_load_pending = false;
    schedule_background_load();
  }

  [[nodiscard]] bool first_load_running() const {
    return std::any_of(windows_.begin(), windows_.end(),
                       [](const auto& entry) { return entry.second->first_load_pending; });
  }

  // Hidden windows load their pages one after another, and only while no
  // other first load runs: the one web process works on the window the user
  // sees first, and the hidden ones are ready soon after for their first
  // showing.
  void schedule_background_load() {
    if (background_source_ != 0 || first_load_running() || background_queue_.empty()) return;
    background_source_ = g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<WebKitHost*>(data);
          self->background_source_ = 0;
          while (!self->background_queue_.empty() && !self->first_load_running()) {
            const std::string label = std::move(self->background_queue_.front());
            self->background_queue_.pop_front();
            PageWindow* window = self->find(label);
            if (window != nullptr && window->widget != nullptr) self->request_page(*window);
          }
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }

  Status create_on_ui(const WindowSpec& spec) {
    if (find(spec.label) != nullptr) return ok();
    auto window = std::make_unique<PageWindow>();
    window->host = this;
    window->spec = spec;

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    std::string port(protocol::port_script_head);
    port += transport_script;
    port += "  deliver(" + protocol::quoted(protocol::hello_frame(spec.label)) + ");\n";
    port += protocol::port_script_tail;
    WebKitUserScript* script = webkit_user_script_new(port.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "velutrin", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::velutrin", G_CALLBACK(&WebKitHost::on_page_message),
                     window.get());

    ensure_engine_view();
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", engine_view_, "user-content-manager", manager, "settings",
                     page_settings().get(), nullptr));
    g_object_unref(manager);  // the view holds it
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, options_.developer_tools ? TRUE : FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    g_signal_connect(view, "decide-policy", G_CALLBACK(&WebKitHost::on_decide_policy), window.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(&WebKitHost::on_load_changed), window.get());
    if (!options_.developer_tools) {
      g_signal_connect(view, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                            WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                       nullptr);
    }
    window->view = view;

    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window->widget = widget;
    auto* gtk_window = GTK_WINDOW(widget);
    gtk_window_set_title(gtk_window, spec.title.c_str());
    gtk_window_set_default_size(gtk_window, static_cast<gint>(spec.size.width), static_cast<gint>(spec.size.height));
    gtk_window_set_resizable(gtk_window, spec.resizable);
    gtk_window_set_decorated(gtk_window, spec.decorations);
    gtk_window_set_keep_above(gtk_window, spec.always_on_top);
    gtk_window_set_skip_taskbar_hint(gtk_window, spec.skip_taskbar);
    gtk_window_set_skip_pager_hint(gtk_window, spec.skip_taskbar);
    gtk_window_set_focus_on_map(gtk_window, spec.focused);
    if (spec.centered) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
    apply_size_limits(*window);
    if (spec.transparent) {
      GdkScreen* screen = gtk_widget_get_screen(widget);
      if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(widget, visual);
      gtk_widget_set_app_paintable(widget, TRUE);
      const GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(view, &clear);
    }
    if (spec.background) {
      paint_window_background(*window, *spec.background);
      const GdkRGBA rgba = to_gdk(*spec.background);
      webkit_web_view_set_background_color(view, &rgba);
    }
    // Ahead of the web view's own handlers, which it connects to its window
    // once it is in one: a focus loss held back during a move must not
    // reach the page either.
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(&WebKitHost::on_focus_in), window.get());
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(&WebKitHost::on_focus_out), window.get());
    gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    g_signal_connect(widget, "delete-event", G_CALLBACK(&WebKitHost::on_delete), window.get());
    g_signal_connect(widget, "destroy", G_CALLBACK(&WebKitHost::on_destroy), window.get());
    g_signal_connect(widget, "hide", G_CALLBACK(&WebKitHost::on_hidden), window.get());

    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&WebKitHost::on_web_process_terminated), window.get());
    g_signal_connect(view, "button-press-event", G_CALLBACK(&WebKitHost::on_button_press), window.get());
    g_signal_connect(view, "button-release-event", G_CALLBACK(&WebKitHost::on_button_release), window.get());
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(&WebKitHost::on_motion), window.get());
    g_signal_connect(view, "enter-notify-event", G_CALLBACK(&WebKitHost::on_crossing), window.get());
    PageWindow& added = *window;
    {
      const std::lock_guard lock(labels_mutex_);
      labels_.insert(spec.label);
    }
    windows_.emplace(spec.label, std::move(window));
    if (spec.visible) {
      request_page(added);
      gtk_widget_show(widget);
      if (spec.focused) gtk_window_present(gtk_window);
    } else {
      background_queue_.push_back(spec.label);
      schedule_background_load();
    }
    return ok();
  }

  // --- GTK and WebKit callbacks (UI thread) ---
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<WebKitHost*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    PageAsset asset = self->options_.assets(path != nullptr ? path : "/");
    GBytes* bytes = g_bytes_new(asset.body.data(), asset.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset.body.size()));
    webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // Pages stay on the embedded origin: no navigation away, no new windows.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri == nullptr || !std::string_view(uri).starts_with(origin)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    return FALSE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    if (event == WEBKIT_LOAD_STARTED) ++window->generation;
    if (event != WEBKIT_LOAD_FINISHED) return;
    if (window->spec.on_page_load) window->spec.on_page_load(window->spec.label);
    if (window->first_load_pending && window->widget != nullptr && gtk_widget_get_visible(window->widget) != FALSE) {
      window->host->await_first_frame(*window);
      return;
    }
    window->host->first_load_done(*window);
  }

  // A shown page keeps the web process to itself until it has painted what
  // it shows: the next hidden page's scripts would otherwise run between its
  // load and that frame. A page's scripts build its content after the load,
  // once the program has answered their first questions, so the wait goes on
  // until the body shows text or a control, or at most about a second of
  // frames for a page that shows neither; two animation frames after that,
  // one has reached the screen. A window hidden before that frame never
  // paints one; hiding it ends the wait as well.
  void await_first_frame(PageWindow& window) {
    constexpr std::string_view content_painted = R"JS(
      const frame = () => new Promise((done) => requestAnimationFrame(done));
      const shows = () => {
        const body = document.body;
        return body !== null && (body.innerText.trim() !== '' ||
            body.querySelector('img,svg,canvas,video,input,button,textarea,select') !== null);
      };
      for (let waited = 0; waited < 60 && !shows(); ++waited) await frame();
      await frame();
      await frame();
      return true;
    )JS";
    struct Wait {
      WebKitHost* host;
      std::string label;
    };
    webkit_web_view_call_async_javascript_function(
        window.view, content_painted.data(), static_cast<gssize>(content_painted.size()), nullptr, nullptr, nullptr,
        frames_cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<Wait> wait(static_cast<Wait*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (value != nullptr) g_object_unref(value);
          const bool host_gone = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          if (error != nullptr) g_error_free(error);
          if (host_gone) return;
          if (PageWindow* waited = wait->host->find(wait->label)) wait->host->first_load_done(*waited);
        },
        std::make_unique<Wait>(Wait{this, window.spec.label}).release());
  }

  // A load the web process took down with it never finishes: the hidden
  // windows behind it must not wait for it.
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    window->host->first_load_done(*window);
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    auto& handler = window->host->event_handler_;
    if (!handler) return FALSE;
    const auto decision = handler(WindowEvent{WindowEvent::Kind::close_requested, window->spec.label, false});
    return decision == CloseDecision::keep_open ? TRUE : FALSE;
  }

  // A hidden page paints nothing: the hidden pages waiting for its first
  // frame need not wait any longer.
  static void on_hidden(GtkWidget*, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    window->host->first_load_done(*window);
  }

  // Seen before the web view handles them; the page still gets every press.
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    if (window->moving) window->host->move_ended(*window);  // a new press: the move is over
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
      window->press = PageWindow::Press{true,     event->button, event->x,   event->y,
                                        event->x_root, event->y_root, event->time, event->state};
    }
    return FALSE;
  }
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    if (event->button == GDK_BUTTON_PRIMARY) window->press.down = false;
    return FALSE;
  }
  // The pointer moves over the page with no button held: whoever moved the
  // window has let it go.
  static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    constexpr auto buttons = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK;
    if (window->moving && (event->state & buttons) == 0) window->host->move_ended(*window);
    return FALSE;
  }
  // The window manager gives the pointer back when its move ends.
  static gboolean on_crossing(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    if (window->moving && event->mode == GDK_CROSSING_UNGRAB) window->host->move_ended(*window);
    return FALSE;
  }

  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    window->focus_out_held = false;
    if (window->moving) window->host->move_ended(*window);
    focus_changed(window, true);
    return FALSE;
  }
  // A window manager that moves a window takes the keyboard for the move,
  // and the window loses the focus until the move ends. That is not a focus
  // loss the user meant: neither the page (whose window would go, as the
  // clipboard history does) nor the program hears of it. Should the focus
  // not come back once the move is over, the loss is told then.
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    if (window->moving) {
      window->focus_out_held = true;
      return TRUE;  // GTK's own handling (the window and page turning inactive) is left out too
    }
    focus_changed(window, false);
    return FALSE;
  }
  static void focus_changed(PageWindow* window, bool focused) {
    window->focused = focused;
    if (window->host->event_handler_) {
      (void)window->host->event_handler_(WindowEvent{WindowEvent::Kind::focus_changed, window->spec.label, focused});
    }
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    WebKitHost* self = window->host;
    const std::string label = window->spec.label;
    {
      const std::lock_guard lock(self->labels_mutex_);
      self->labels_.erase(label);
    }
    window->widget = nullptr;
    self->first_load_done(*window);
    // Destroyed by GTK (a window allowed to close): forget it after this
    // callback has returned.
    (void)g_idle_add(
        [](gpointer raw) -> gboolean {
          auto* pair = static_cast<std::pair<WebKitHost*, std::string>*>(raw);
          pair->first->windows_.erase(pair->second);
          delete pair;
          return G_SOURCE_REMOVE;
        },
        new std::pair<WebKitHost*, std::string>(self, label));
  }

  static gboolean on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer data) {
    auto* window = static_cast<PageWindow*>(data);
    WebKitHost* self = window->host;
    JSCContext* js = jsc_value_get_context(value);
    JSCValue* null_value = jsc_value_new_null(js);
    webkit_script_message_reply_return_value(reply, null_value);
    g_object_unref(null_value);
    if (!jsc_value_is_string(value)) return TRUE;
    gchar* raw = jsc_value_to_string(value);
    const std::string text(raw != nullptr ? raw : "");
    g_free(raw);
    const gchar* title = gtk_window_get_title(GTK_WINDOW(window->widget));
    const PageWindowFacts facts{window->focused, title != nullptr ? title : ""};
    route_page_message(PageMessageContext{*self, self->grants_, self->invoke_handler_, self->frame_sender_,
                                          PageLoad{window->spec.label, window->generation}, facts},
                       text);
    return TRUE;
  }

  void end() {
    ended_ = true;
    ui_tasks_->end();
  }

  HostOptions options_;
  std::thread::id ui_thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> ended_{false};
  std::shared_ptr<UiTasks> ui_tasks_{std::make_shared<UiTasks>()};
  std::optional<int> exit_code_;
  WebKitWebContext* context_{nullptr};
  std::set<GtkDialog*> open_dialogs_;  // UI thread only
  bool closing_dialogs_{false};        // UI thread only
  // A hidden view whose web process every page window shares: started ahead
  // of the first window, it is what that window would otherwise wait for.
  WebKitWebView* engine_view_{nullptr};
  // Hidden windows whose pages wait for their turn.
  std::deque<std::string> background_queue_;  // UI thread only
  guint background_source_{0};                 // UI thread only
  // Ends the waits for first frames still under way when the host goes.
  GCancellable* frames_cancellable_{g_cancellable_new()};
  std::map<std::string, std::unique_ptr<PageWindow>, std::less<>> windows_;  // UI thread only
  mutable std::mutex labels_mutex_;
  std::set<std::string, std::less<>> labels_;  // readable from any thread
  InvokeHandler invoke_handler_;
  WindowEventHandler event_handler_;
  PageGrants grants_;
  // The page that asked may be gone (reloaded); its frames are dropped.
  FrameSender frame_sender_ = [this](const PageLoad& load, std::string frame) {
    (void)run_on_ui([this, load, frame = std::move(frame)] {
      PageWindow* window = find(load.label);
      if (window != nullptr && window->generation == load.generation) deliver(*window, frame);
    });
  };
};

namespace {

// The window calls of the placement code, carried out with GTK on the UI
// thread. X11 has no DWM and no extended styles; their nearest counterparts
// are type hints, keep-above and taking no focus.
class GtkNativeWindows final : public NativeWindows {
 public:
  explicit GtkNativeWindows(WebKitHost& host) : host_(host) {}

  NativeHandle root_window(NativeHandle window) override { return window; }

  Result<ScreenRect> nearest_work_area(NativeHandle window) override {
    return host_.on_ui<Result<ScreenRect>>([&]() -> Result<ScreenRect> {
      GtkWindow* gtk_window = host_.window_for_handle(window);
      if (gtk_window == nullptr) return fail("no such window");
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(gtk_window));
      GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(GTK_WIDGET(gtk_window)));
      if (monitor == nullptr) return fail("no monitor");
      GdkRectangle area{};
      gdk_monitor_get_workarea(monitor, &area);
      const int scale = gdk_monitor_get_scale_factor(monitor);
      return ScreenRect{area.x * scale, area.y * scale, (area.x + area.width) * scale, (area.y + area.height) * scale};
    });
  }

  std::uint32_t dpi_for_window(NativeHandle window) override {
    const auto scale = host_.on_ui<Result<int>>([&]() -> Result<int> {
      GtkWindow* gtk_window = host_.window_for_handle(window);
      if (gtk_window == nullptr) return fail("no such window");
      return gtk_widget_get_scale_factor(GTK_WIDGET(gtk_window));
    });
    return usual_dpi * static_cast<std::uint32_t>(scale && *scale > 0 ? *scale : 1);
  }

  Status move_resize(NativeHandle window, ScreenRect physical) override {
    return with(window, [physical](GtkWindow* w) {
      const int scale = std::max(gtk_widget_get_scale_factor(GTK_WIDGET(w)), 1);
      gtk_window_move(w, physical.left / scale, physical.top / scale);
      gtk_window_resize(w, std::max((physical.right - physical.left) / scale, 1),
                        std::max((physical.bottom - physical.top) / scale, 1));
    });
  }

  Status add_extended_style(NativeHandle window, std::uint32_t bits) override {
    return with(window, [bits](GtkWindow* w) {
      if ((bits & ws_ex_toolwindow) != 0) {
        gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_UTILITY);
        gtk_window_set_skip_taskbar_hint(w, TRUE);
        gtk_window_set_skip_pager_hint(w, TRUE);
      }
      if ((bits & ws_ex_noactivate) != 0) {
        gtk_window_set_accept_focus(w, FALSE);
        gtk_window_set_focus_on_map(w, FALSE);
      }
    });
  }

  Status make_topmost(NativeHandle window) override {
    return with(window, [](GtkWindow* w) { gtk_window_set_keep_above(w, TRUE); });
  }

  Status extend_frame_into_client_area(NativeHandle window) override {
    return with(window, [](GtkWindow*) {});
  }

  Status set_dwm_attribute(NativeHandle window, std::uint32_t, std::uint32_t) override {
    return with(window, [](GtkWindow*) {});
  }

  Status hide_own_process_windows() override {
    return host_.on_ui<Status>([]() -> Status {
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* item = toplevels; item != nullptr; item = item->next) gtk_widget_hide(GTK_WIDGET(item->data));
      g_list_free(toplevels);
      return ok();
    });
  }

  // X11 has no show-without-activation call: a window mapped with no focus on
  // map, and refusing focus, leaves the focus where the user types.
  Status show_window(NativeHandle window, std::int32_t command) override {
    return with(window, [this, command](GtkWindow* w) {
      if (command == sw_hide) {
        gtk_widget_hide(GTK_WIDGET(w));
        return;
      }
      host_.page_window_shown(w);
      gtk_window_set_focus_on_map(w, FALSE);
      gtk_window_set_accept_focus(w, FALSE);
      gtk_widget_show(GTK_WIDGET(w));
    });
  }

 private:
  Status with(NativeHandle window, std::function<void(GtkWindow*)> change) {
    return host_.on_ui<Status>([this, window, change = std::move(change)]() -> Status {
      GtkWindow* gtk_window = host_.window_for_handle(window);
      if (gtk_window == nullptr) return fail("no such window");
      change(gtk_window);
      return ok();
    });
  }

  WebKitHost& host_;
};

}  // namespace

std::unique_ptr<WebKitHostHandle> make_webkit_host(HostOptions options) {
  if (gtk_init_check(nullptr, nullptr) == FALSE) return nullptr;
  return std::make_unique<WebKitHost>(std::move(options));
}

}  // namespace velutrin::platform::gtk

namespace velutrin::platform {

std::unique_ptr<Host> make_native_host(HostOptions options) {
  if (gtk_init_check(nullptr, nullptr) == FALSE) return nullptr;
  return std::make_unique<gtk::WebKitHost>(std::move(options));
}

std::unique_ptr<NativeWindows> make_native_windows(Host& host) {
  return std::make_unique<gtk::GtkNativeWindows>(dynamic_cast<gtk::WebKitHost&>(host));
}

}  // namespace velutrin::platform

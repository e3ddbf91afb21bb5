// The web view framework: windows that show the embedded pages, the command
// bridge between pages and the back end, events to pages, the UI thread, and
// the few native services the shell needs (message box, save dialog, exit).
//
// Every operation may be called from any thread. On the UI thread it runs
// inline; from another thread it is posted to the UI thread, and operations
// that answer (queries, creation) wait for the answer there. Nothing waits
// for the UI thread while running on it.
//
// Windows are named by label. A label names at most one window; creating a
// window whose label exists returns the existing one (atomic create-or-get).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace velutrin::platform {

struct Rgba {
  std::uint8_t red{0};
  std::uint8_t green{0};
  std::uint8_t blue{0};
  std::uint8_t alpha{255};
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Sizes are logical pixels (physical pixels divided by the window's scale).
struct LogicalSize {
  std::uint32_t width{0};
  std::uint32_t height{0};
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// How a window is created. Entry is the page path inside the asset store
// ("index.html"); the page learns its label from the host, never from its
// address.
struct WindowSpec {
  std::string label;
  std::string entry{"index.html"};
  std::string title{};
  LogicalSize size{800, 600};
  std::optional<LogicalSize> min_size{};
  std::optional<LogicalSize> max_size{};
  bool resizable{true};
  bool visible{false};
  bool focused{true};
  bool decorations{false};
  bool transparent{false};
  bool always_on_top{false};
  bool skip_taskbar{false};
  bool shadow{true};
  bool centered{true};
  // Given to both the window and its web view when set.
  std::optional<Rgba> background{};
  // Runs on the UI thread each time the page has finished loading.
  std::function<void(std::string_view label)> on_page_load{};
};

// The OS window behind a label, for the placement and style code. The value is
// an HWND on Windows and an X11 window id on Linux.
struct NativeHandle {
  enum class Kind : std::uint8_t { none, win32, x11, fake };
  Kind kind{Kind::none};
  std::uint64_t value{0};
};

struct WindowEvent {
  enum class Kind : std::uint8_t { focus_changed, close_requested };
  Kind kind{Kind::focus_changed};
  std::string label;
  bool focused{false};  // focus_changed only
};

// What the window-event handler answers to a close request.
enum class CloseDecision : std::uint8_t { close, keep_open };

// A page command's answer. Each call is answered exactly once: the first
// answer wins, later ones are dropped, and a call whose last handle goes away
// unanswered is rejected with "Command failed: no answer". Handles may be
// copied to and answered from any thread.
class Reply {
 public:
  inline static constexpr std::string_view unanswered_text = "Command failed: no answer";
  struct Sink {
    virtual ~Sink() = default;
    virtual void json(std::string json_text) = 0;
    virtual void bytes(std::vector<std::uint8_t> data) = 0;
    virtual void error(std::string text) = 0;
  };
  Reply() = default;
  explicit Reply(std::shared_ptr<Sink> sink) : once_(std::make_shared<Once>(std::move(sink))) {}
  void resolve_json(std::string json_text) const {
    if (auto sink = take()) sink->json(std::move(json_text));
  }
  void resolve_bytes(std::vector<std::uint8_t> data) const {
    if (auto sink = take()) sink->bytes(std::move(data));
  }
  void reject(std::string text) const {
    if (auto sink = take()) sink->error(std::move(text));
  }
  [[nodiscard]] bool answered() const { return !once_ || once_->answered.load(); }

 private:
  struct Once {
    explicit Once(std::shared_ptr<Sink> s) : sink(std::move(s)) {}
    Once(const Once&) = delete;
    Once& operator=(const Once&) = delete;
    ~Once() {
      if (!answered.exchange(true) && sink) sink->error(std::string(unanswered_text));
    }
    std::atomic<bool> answered{false};
    std::shared_ptr<Sink> sink;
  };
  [[nodiscard]] Sink* take() const {
    if (!once_ || once_->answered.exchange(true)) return nullptr;
    return once_->sink.get();
  }
  std::shared_ptr<Once> once_;
};

// A per-call progress channel the page passed as {"__channel": id}.
class Channel {
 public:
  Channel() = default;
  explicit Channel(std::function<void(std::string payload_json)> send) : send_(std::move(send)) {}
  void send(std::string payload_json) const {
    if (send_) send_(std::move(payload_json));
  }
  [[nodiscard]] bool valid() const { return static_cast<bool>(send_); }

 private:
  std::function<void(std::string)> send_;
};

// One command call from a page.
struct Invoke {
  std::string command;
  std::string args_json{"{}"};  // a JSON object, keys in lower camel case
  std::string window_label;
  Reply reply;
  std::map<std::string, Channel, std::less<>> channels;  // by argument key
};

// Returns true when it took the call (and will answer it); false when there
// is no command of that name, which the host then rejects.
using InvokeHandler = std::function<bool(Invoke)>;
using WindowEventHandler = std::function<CloseDecision(const WindowEvent&)>;

// Page-side framework operations a window's pages may use, by window label.
// Operations not listed for a label are refused. The program's own commands
// never pass through this table.
using PageGrants = std::map<std::string, std::vector<std::string>, std::less<>>;

// A file of the embedded page store, ready to serve.
struct PageAsset {
  std::string content_type;
  std::string body;
};
using AssetResolver = std::function<PageAsset(std::string_view path)>;

enum class MessageBoxKind : std::uint8_t { info, warning, error };

struct SaveFileRequest {
  std::string title;
  std::string default_name;
  std::string default_folder;
  std::vector<std::pair<std::string, std::string>> filters;  // name, patterns ("*.png", "*.jpg;*.jpeg")
  // Added to a name typed without one ("png", no dot); empty adds nothing.
  std::string default_extension;
  // The window the dialog belongs to: it opens above it and blocks it.
  std::string owner_label;
};

// Error texts the host gives to pages; pages show them unchanged.
inline std::string command_not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}
inline std::string operation_refused_text(std::string_view operation, std::string_view label) {
  return std::string(operation) + " not allowed on window '" + std::string(label) + "'";
}
inline std::string window_not_found_text(std::string_view label) {
  return "Window not found: " + std::string(label);
}

class Host {
 public:
  virtual ~Host() = default;

  // --- the UI thread ---
  // Runs `task` on the UI thread: inline when called there, else posted and
  // not waited for. Fails once the event loop has ended, or when the system
  // cannot take it this moment (a full message queue); a task that failed
  // never runs.
  virtual Status run_on_ui(std::function<void()> task) = 0;
  [[nodiscard]] virtual bool is_ui_thread() const = 0;
  // Runs the event loop on the calling thread, which becomes the UI thread.
  // `setup` runs first, before any other event; its error ends the loop and
  // is returned. Otherwise returns the code given to exit().
  virtual Result<int> run(std::function<Status()> setup) = 0;
  // Ends the event loop; run() returns `code`. Message boxes and dialogs
  // still open are closed as if cancelled, and none opens after it, so no
  // thread is left waiting for the user.
  virtual void exit(int code) = 0;

  // Starts the page engine's processes ahead of the first window, so that
  // the window the user asks for first paints without waiting for them. Pages
  // opened later share what it started. Returns at once; a failure here only
  // means the first window starts them itself.
  virtual Status start_page_engine() = 0;

  // --- windows ---
  virtual Status create_window(const WindowSpec& spec) = 0;
  // Closes the window for good, without a close request: its label is free
  // at once, and a window created later under it is a new one with a new
  // page. Replies its page still owes are dropped.
  virtual Status destroy_window(std::string_view label) = 0;
  [[nodiscard]] virtual bool has_window(std::string_view label) = 0;
  [[nodiscard]] virtual std::vector<std::string> window_labels() = 0;
  virtual Status show(std::string_view label) = 0;
  virtual Status hide(std::string_view label) = 0;
  virtual Status minimize(std::string_view label) = 0;
  // Fills the work area of the window's screen (a hidden window comes up so
  // when it is shown).
  virtual Status maximize(std::string_view label) = 0;
  virtual Status unminimize(std::string_view label) = 0;
  virtual Status set_focus(std::string_view label) = 0;
  // Moves the window with the pointer while the primary button, pressed on
  // the page, stays down: the title bar drag of a window without a frame.
  // Fails when the button is no longer down, so a click never turns into a
  // move that follows the pointer.
  virtual Status start_dragging(std::string_view label) = 0;
  virtual Status center(std::string_view label) = 0;
  virtual Status set_title(std::string_view label, std::string_view title) = 0;
  virtual Status set_inner_size(std::string_view label, LogicalSize size) = 0;
  virtual Status set_min_size(std::string_view label, std::optional<LogicalSize> size) = 0;
  virtual Status set_always_on_top(std::string_view label, bool on_top) = 0;
  virtual Status set_shadow(std::string_view label, bool shadow) = 0;
  virtual Status set_background(std::string_view label, Rgba colour) = 0;
  virtual Status set_webview_background(std::string_view label, Rgba colour) = 0;
  [[nodiscard]] virtual Result<bool> is_visible(std::string_view label) = 0;
  [[nodiscard]] virtual Result<LogicalSize> inner_size(std::string_view label) = 0;
  [[nodiscard]] virtual Result<NativeHandle> native_handle(std::string_view label) = 0;

  // --- pages ---
  // Set once, before any page loads.
  virtual void set_invoke_handler(InvokeHandler handler) = 0;
  virtual void set_window_event_handler(WindowEventHandler handler) = 0;
  virtual void set_page_grants(PageGrants grants) = 0;
  // Sends an event (kebab-case name, JSON payload) to every window / to one.
  virtual Status emit(std::string_view event, std::string_view payload_json) = 0;
  virtual Status emit_to(std::string_view label, std::string_view event, std::string_view payload_json) = 0;
  // Runs a script in the page of one window; does not wait for its result.
  virtual Status eval(std::string_view label, std::string_view script) = 0;

  // --- native services ---
  // Waits until the user closes the box (or the program quits).
  virtual Status message_box(std::string_view title, std::string_view text, MessageBoxKind kind) = 0;
  // The chosen path, or none when the user cancelled.
  virtual Result<std::optional<std::string>> save_file_dialog(const SaveFileRequest& request) = 0;
};

}  // namespace velutrin::platform

/*
 * Keeps a host's windows, UI task queue and logs in memory, so a test can drive code written
 * against platform::Host and then read back what it did. Many window calls go through operation(),
 * which logs the call, applies scripted failures and then changes the window's record. One
 * non-recursive mutex guards records, queue and logs; posted tasks, page-load hooks and invoke
 * handlers run with it released, because they may call back into the host. Invoke answers have a
 * lock of their own, shared by the reply sink and the handle the test polls. FakeNativeWindows
 * stands apart and has no lock.
 */
#include "tests/support/fake_host/fake_host.h"

#include <algorithm>

namespace velutrin::testing {

std::vector<std::string> FakeHost::calls() const {
  const std::lock_guard lock(mutex_);
  return calls_;
}

// Counts exact entries only: after show("main") the log holds "show:main", so count("show:main")
// is 1 and count("show") is 0.
std::size_t FakeHost::count(std::string_view call) const {
  const std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), call));
}

// Returns a copy taken under the lock, so later operations do not show in it; ask again after each
// step.
std::optional<FakeHost::Window> FakeHost::window(std::string_view label) const {
  const std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  if (found == windows_.end()) return std::nullopt;
  return found->second;
}

std::vector<FakeHost::Emitted> FakeHost::emitted() const {
  const std::lock_guard lock(mutex_);
  return emitted_;
}

// Forgets calls and emitted events only. Scripts, message boxes and save requests stay recorded,
// as do the windows and queued tasks.
void FakeHost::clear_calls() {
  const std::lock_guard lock(mutex_);
  calls_.clear();
  emitted_.clear();
}

// Looks at the queue afresh on each turn, so tasks that other threads post meanwhile run too. A
// task that itself calls run_on_ui() gets its inner task run at once, since on_ui_thread is set;
// that inner task is not in the returned count.
std::size_t FakeHost::run_ui_tasks() {
  std::size_t ran = 0;
  while (true) {
    std::function<void()> task;
    {
      // The lock covers only the pop. Holding it during task() would deadlock as soon as the task
      // called a host method.
      const std::lock_guard lock(mutex_);
      if (posted_.empty()) return ran;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    // Puts back the earlier value instead of false, so a nested run, or a test that set the flag
    // itself, keeps its setting.
    const bool was = on_ui_thread;
    on_ui_thread = true;
    task();
    on_ui_thread = was;
    ++ran;
  }
}

// Does nothing for an unknown label. The hook is copied out under the lock and called after it, so
// it may use the host or even destroy its own window.
void FakeHost::fire_page_load(std::string_view label) {
  std::function<void(std::string_view)> hook;
  {
    const std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end()) return;
    hook = found->second.spec.on_page_load;
  }
  if (hook) hook(label);
}

// Only asks the handler and passes on its decision; the window record stays until someone calls
// destroy_window(). Without a handler the answer is to close.
platform::CloseDecision FakeHost::fire_close_request(std::string_view label) {
  if (!event_handler_) return platform::CloseDecision::close;
  return event_handler_(platform::WindowEvent{platform::WindowEvent::Kind::close_requested, std::string(label), false});
}

namespace {
// Writes the answer under the lock every reader of the handle takes.
class AnswerSink final : public platform::Reply::Sink {
 public:
  explicit AnswerSink(std::shared_ptr<FakeHost::AnswerHandle::State> state) : state_(std::move(state)) {}
  void json(std::string json_text) override {
    const std::lock_guard lock(state_->mutex);
    state_->answer.json = std::move(json_text);
  }
  void bytes(std::vector<std::uint8_t> data) override {
    const std::lock_guard lock(state_->mutex);
    state_->answer.bytes = std::move(data);
  }
  void error(std::string text) override {
    const std::lock_guard lock(state_->mutex);
    state_->answer.error = std::move(text);
  }

 private:
  std::shared_ptr<FakeHost::AnswerHandle::State> state_;
};
}  // namespace

// Runs the handler on the calling thread. The returned handle shares its state with the sink, so a
// reply sent after this call returns still reaches the test.
FakeHost::AnswerHandle FakeHost::invoke(std::string_view label, std::string_view command, std::string_view args_json) {
  auto state = std::make_shared<AnswerHandle::State>();
  platform::Invoke call;
  call.command = std::string(command);
  call.args_json = std::string(args_json);
  call.window_label = std::string(label);
  call.reply = platform::Reply(std::make_shared<AnswerSink>(state));
  // The call is moved into the handler, so a copy of the reply is kept for rejecting a command
  // nobody took.
  const platform::Reply reply = call.reply;
  const bool taken = invoke_handler_ && invoke_handler_(std::move(call));
  {
    // A worker started by the handler may already be writing its answer, so even this flag is set
    // under the state's lock.
    const std::lock_guard lock(state->mutex);
    state->answer.taken = taken;
  }
  if (!taken) reply.reject(platform::command_not_found_text(command));
  return AnswerHandle(std::move(state));
}

// Checks in a fixed order: a scripted failure wins over drop_posted, which wins over running
// inline or queueing. The call is logged in each case, so the log alone does not tell whether the
// task ran.
Status FakeHost::run_on_ui(std::function<void()> task) {
  std::function<void()> unrun;  // ends after the lock: its end may tell its asker
  {
    const std::lock_guard lock(mutex_);
    calls_.emplace_back("run_on_ui");
    if (failing.contains("run_on_ui")) return fail("event loop has ended");
    if (drop_posted) {
      unrun = std::move(task);
      return ok();
    }
    if (!(on_ui_thread || run_posted_inline)) {
      posted_.push_back(std::move(task));
      return ok();
    }
  }
  // Reached only for inline tasks, after the lock is released, so the task can call the host. It
  // runs on the caller's thread and leaves on_ui_thread as it was.
  task();
  return ok();
}

// Stands in for the event loop without blocking: it runs setup, drains the queue once and returns.
// A failed setup returns its error before any queued task runs. The result is 0 unless exit() or
// the test set a code.
Result<int> FakeHost::run(std::function<Status()> setup) {
  if (setup) {
    if (auto status = setup(); !status) return fail(status.error());
  }
  run_ui_tasks();
  return exit_code.value_or(0);
}

// Records the code but stops nothing: tasks still queued run to the end of run_ui_tasks().
void FakeHost::exit(int code) {
  const std::lock_guard lock(mutex_);
  calls_.emplace_back("exit");
  exit_code = code;
}

Status FakeHost::start_page_engine() {
  const std::lock_guard lock(mutex_);
  calls_.emplace_back("start_page_engine");
  if (failing.contains("start_page_engine")) return fail("cannot start the page engine");
  return ok();
}

// Can be failed for one window with "create:main" or for all with "create". A label that already
// exists succeeds and keeps its old record, so the new spec is ignored.
Status FakeHost::create_window(const platform::WindowSpec& spec) {
  const std::lock_guard lock(mutex_);
  calls_.push_back("create:" + spec.label);
  if (failing.contains("create:" + spec.label) || failing.contains("create")) return fail("cannot create window");
  if (windows_.contains(spec.label)) return ok();
  Window window;
  window.start_from(spec);
  // Both backgrounds start from the spec; later the two setters change them separately.
  window.background = spec.background;
  window.webview_background = spec.background;
  windows_.emplace(spec.label, std::move(window));
  return ok();
}

bool FakeHost::has_window(std::string_view label) {
  const std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

std::vector<std::string> FakeHost::window_labels() {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  // The map is ordered by label, so the result is alphabetical and not in order of creation.
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

// Logs first, so failed calls are counted too, then checks the scripted failures, then looks up
// the window. With "show" in failing, show fails for every label; with "show:main", only for main.
// The change runs under mutex_, so it must not call a method that takes the lock.
Status FakeHost::operation(std::string_view name, std::string_view label, const std::function<void(Window&)>& change) {
  const std::lock_guard lock(mutex_);
  calls_.push_back(std::string(name) + ":" + std::string(label));
  if (failing.contains(std::string(name)) || failing.contains(std::string(name) + ":" + std::string(label))) {
    return fail(std::string(name) + " failed");
  }
  const auto found = windows_.find(label);
  if (found == windows_.end()) return fail(platform::window_not_found_text(label));
  change(found->second);
  return ok();
}

Status FakeHost::show(std::string_view label) {
  // With show_makes_visible off, the call still succeeds but a hidden window stays hidden; one
  // already visible stays visible.
  return operation("show", label, [this](Window& w) { w.visible = w.visible || show_makes_visible; });
}
Status FakeHost::hide(std::string_view label) {
  return operation("hide", label, [](Window& w) {
    w.visible = false;
    w.focused = false;
  });
}
Status FakeHost::maximize(std::string_view label) {
  return operation("maximize", label, [](Window& w) { w.maximized = true; });
}
// Does not use operation() because it erases the map entry, not just a field. Later calls for this
// label get the window-not-found error.
Status FakeHost::destroy_window(std::string_view label) {
  const std::lock_guard lock(mutex_);
  calls_.push_back("destroy_window:" + std::string(label));
  if (failing.contains("destroy_window")) return fail("destroy_window failed");
  const auto found = windows_.find(label);
  if (found == windows_.end()) return fail(platform::window_not_found_text(label));
  windows_.erase(found);
  return ok();
}
Status FakeHost::minimize(std::string_view label) {
  return operation("minimize", label, [](Window& w) { w.minimized = true; });
}
Status FakeHost::unminimize(std::string_view label) {
  return operation("unminimize", label, [](Window& w) { w.minimized = false; });
}
Status FakeHost::set_focus(std::string_view label) {
  return operation("set_focus", label, [](Window& w) { w.focused = true; });
}
Status FakeHost::start_dragging(std::string_view label) {
  return operation("start_dragging", label, [](Window& w) { ++w.drag_starts; });
}
Status FakeHost::center(std::string_view label) {
  // Changes no field, but still logs the call and fails for an unknown window.
  return operation("center", label, [](Window&) {});
}
Status FakeHost::set_title(std::string_view label, std::string_view title) {
  // Capturing the view is enough, since operation() runs the change before it returns.
  return operation("set_title", label, [title](Window& w) { w.title = std::string(title); });
}
Status FakeHost::set_inner_size(std::string_view label, platform::LogicalSize size) {
  return operation("set_inner_size", label, [size](Window& w) { w.size = size; });
}
Status FakeHost::set_min_size(std::string_view label, std::optional<platform::LogicalSize> size) {
  // Removing the limit is logged under its own name, so a test can count or fail it apart from
  // setting one.
  return operation(size ? "set_min_size" : "clear_min_size", label, [size](Window& w) { w.min_size = size; });
}
Status FakeHost::set_always_on_top(std::string_view label, bool on_top) {
  return operation("set_always_on_top", label, [on_top](Window& w) { w.always_on_top = on_top; });
}
Status FakeHost::set_shadow(std::string_view label, bool shadow) {
  return operation("set_shadow", label, [shadow](Window& w) { w.shadow = shadow; });
}
Status FakeHost::set_background(std::string_view label, platform::Rgba colour) {
  return operation("set_background", label, [colour](Window& w) { w.background = colour; });
}
Status FakeHost::set_webview_background(std::string_view label, platform::Rgba colour) {
  return operation("set_webview_background", label, [colour](Window& w) { w.webview_background = colour; });
}
// Queries go through operation() as well, so they show up in calls() and can be made to fail.
Result<bool> FakeHost::is_visible(std::string_view label) {
  bool visible = false;
  if (auto status = operation("is_visible", label, [&visible](Window& w) { visible = w.visible; }); !status) {
    return fail(status.error());
  }
  return visible;
}
Result<platform::LogicalSize> FakeHost::inner_size(std::string_view label) {
  platform::LogicalSize size;
  if (auto status = operation("inner_size", label, [&size](Window& w) { size = w.size; }); !status) {
    return fail(status.error());
  }
  return size;
}
Result<platform::NativeHandle> FakeHost::native_handle(std::string_view label) {
  if (auto status = operation("native_handle", label, [](Window&) {}); !status) return fail(status.error());
  // Without a handle set by the test, all windows share the same fake handle with value 1.
  return handle.value_or(platform::NativeHandle{platform::NativeHandle::Kind::fake, 1});
}

Status FakeHost::emit(std::string_view event, std::string_view payload_json) {
  const std::lock_guard lock(mutex_);
  calls_.push_back("emit:" + std::string(event));
  if (failing.contains("emit")) return fail("emit failed");
  // The empty target marks a broadcast. A scripted failure returns earlier, so the event is then
  // in calls() but not in emitted().
  emitted_.push_back({"", std::string(event), std::string(payload_json)});
  return ok();
}

Status FakeHost::emit_to(std::string_view label, std::string_view event, std::string_view payload_json) {
  const std::lock_guard lock(mutex_);
  calls_.push_back("emit_to:" + std::string(label) + ":" + std::string(event));
  emitted_.push_back({std::string(label), std::string(event), std::string(payload_json)});
  return ok();
}

// The script is stored, not run. operation() already holds the lock here, so the push must not
// take it again.
Status FakeHost::eval(std::string_view label, std::string_view script) {
  return operation("eval", label, [&](Window&) { evaluated_.emplace_back(label, script); });
}

std::vector<std::pair<std::string, std::string>> FakeHost::evaluated() const {
  const std::lock_guard lock(mutex_);
  return evaluated_;
}

Status FakeHost::message_box(std::string_view title, std::string_view text, platform::MessageBoxKind kind) {
  const std::lock_guard lock(mutex_);
  // This entry joins the title with a space, not a colon: count("message_box Error") finds it.
  calls_.emplace_back("message_box " + std::string(title));
  boxes_.push_back({std::string(title), std::string(text), kind});
  return ok();
}

std::vector<FakeHost::ShownBox> FakeHost::message_boxes() const {
  const std::lock_guard lock(mutex_);
  return boxes_;
}

// Returns at once with the scripted answer. A cancelled dialog is a success holding no path, not
// an error.
Result<std::optional<std::string>> FakeHost::save_file_dialog(const platform::SaveFileRequest& request) {
  const std::lock_guard lock(mutex_);
  calls_.emplace_back("save_file_dialog");
  save_requests_.push_back(request);
  return save_dialog_answer;
}

std::vector<platform::SaveFileRequest> FakeHost::save_requests() const {
  const std::lock_guard lock(mutex_);
  return save_requests_;
}

Status FakeNativeWindows::record(std::string call) {
  // Failures are matched on the part before the first colon: "add_extended_style:8" fails when
  // failing holds "add_extended_style". A call without a colon is matched whole. This must be
  // worked out before the move below empties the string.
  const bool fails = failing.contains(call.substr(0, call.find(':')));
  calls.push_back(std::move(call));
  if (fails) return fail("native call failed");
  return ok();
}

platform::NativeHandle FakeNativeWindows::root_window(platform::NativeHandle window) { return window; }
Result<platform::ScreenRect> FakeNativeWindows::nearest_work_area(platform::NativeHandle) {
  calls.emplace_back("work_area");
  // Has its own switch and does not look at failing.
  if (monitor_fails) return fail("no monitor");
  return work_area;
}
std::uint32_t FakeNativeWindows::dpi_for_window(platform::NativeHandle) { return dpi; }
Status FakeNativeWindows::move_resize(platform::NativeHandle, platform::ScreenRect physical) {
  // Stored before record(), so the requested rectangle is known even when the call is made to
  // fail; the log entry has no coordinates.
  last_position = physical;
  return record("move_resize");
}
Status FakeNativeWindows::add_extended_style(platform::NativeHandle, std::uint32_t bits) {
  return record("add_extended_style:" + std::to_string(bits));
}
Status FakeNativeWindows::make_topmost(platform::NativeHandle) { return record("make_topmost"); }
// Logged under a shorter name than the method, and failing must use that name: "extend_frame". The
// same holds for "dwm_attribute" below.
Status FakeNativeWindows::extend_frame_into_client_area(platform::NativeHandle) { return record("extend_frame"); }
Status FakeNativeWindows::set_dwm_attribute(platform::NativeHandle, std::uint32_t attribute, std::uint32_t value) {
  return record("dwm_attribute:" + std::to_string(attribute) + "=" + std::to_string(value));
}
Status FakeNativeWindows::hide_own_process_windows() { return record("hide_own_process_windows"); }

Status FakeNativeWindows::show_window(platform::NativeHandle window, std::int32_t command) {
  // Handle value first, then the command: window 1 with command 5 gives "show_window:1:5".
  return record("show_window:" + std::to_string(window.value) + ":" + std::to_string(command));
}

}  // namespace velutrin::testing

#include "platform/linux/x11_paste_input.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>
// Xlib names its int result type with a macro that hides our own Status.
#undef Status

#include <array>
#include <chrono>
#include <thread>
#include <vector>
#include <filesystem>
#include <mutex>
#include <optional>
#include <variant>

#include "common/clock.h"
#include "common/sleeper.h"
#include "platform/linux/x11_own_displays.h"
#include "platform/threads.h"

namespace velutrin::platform::linux_x11 {
namespace {

// The X key symbols of the virtual keys the program injects by key (the
// chords, Enter, the modifiers it releases). Letters map to their lower-case
// symbol, which is what the keyboard map lists first.
KeySym keysym_for(VirtualKey key) {
  if (key >= 'A' && key <= 'Z') return XK_a + (key - 'A');
  if (key >= '0' && key <= '9') return XK_0 + (key - '0');
  if (key >= vk::f1 && key <= vk::f12) return XK_F1 + (key - vk::f1);
  switch (key) {
    case vk::back: return XK_BackSpace;
    case vk::tab: return XK_Tab;
    case vk::enter: return XK_Return;
    case vk::shift:
    case vk::lshift: return XK_Shift_L;
    case vk::rshift: return XK_Shift_R;
    case vk::control:
    case vk::lcontrol: return XK_Control_L;
    case vk::rcontrol: return XK_Control_R;
    case vk::menu:
    case vk::lmenu: return XK_Alt_L;
    case vk::rmenu: return XK_Alt_R;
    case vk::lwin: return XK_Super_L;
    case vk::rwin: return XK_Super_R;
    case vk::escape: return XK_Escape;
    case vk::space: return XK_space;
    case vk::prior: return XK_Prior;
    case vk::next: return XK_Next;
    case vk::end: return XK_End;
    case vk::home: return XK_Home;
    case vk::left: return XK_Left;
    case vk::up: return XK_Up;
    case vk::right: return XK_Right;
    case vk::down: return XK_Down;
    case vk::insert: return XK_Insert;
    case vk::del: return XK_Delete;
    default: return NoSymbol;
  }
}

// The key symbol that types one character: Latin-1 symbols are the code
// points themselves, every other character has the Unicode symbol range.
KeySym keysym_for_character(char32_t character) {
  switch (character) {
    case U'\n':
    case U'\r': return XK_Return;
    case U'\t': return XK_Tab;
    case U'\b': return XK_BackSpace;
    default: break;
  }
  if ((character >= 0x20 && character <= 0x7E) || (character >= 0xA0 && character <= 0xFF)) return character;
  return 0x01000000 + character;
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

OsError x_error(std::string message) { return {.code = 0, .message = std::move(message)}; }

}  // namespace

struct X11PasteInput::Connection final : InputInjection, KeyState, WindowSystem {
  Display* display{nullptr};
  Window root{None};
  Atom net_active_window{}, net_wm_pid{}, net_wm_name{}, utf8_string{}, net_supporting_wm_check{};
  SystemClock clock;
  SystemSleeper sleeper;
  std::unique_ptr<Spawner> spawner{make_system_spawner()};
  std::mutex mutex;  // one caller at a time on the connection
  static constexpr std::size_t kMaxSpareCodes = 32;
  std::vector<KeyCode> spare_codes;
  std::vector<KeySym> spare_symbols;  // what each spare code types now
  std::size_t next_spare{0};
  std::size_t remaps_in_call{0};
  char16_t pending_high_surrogate{0};

  explicit Connection(Display* opened) : display(opened), root(DefaultRootWindow(opened)) {
    net_active_window = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    utf8_string = XInternAtom(display, "UTF8_STRING", False);
    net_supporting_wm_check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  }
  ~Connection() override {
    release_spare_keycodes();
    close_own_display(display);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // --- injection -------------------------------------------------------

  SendInputResult send_input(std::span<const InputRecord> records) override {
    const std::lock_guard lock(mutex);
    remaps_in_call = 0;
    SendInputResult result;
    for (const auto& record : records) {
      const auto* key = std::get_if<KeyEvent>(&record);
      if (key == nullptr) {
        result.error = x_error("Mouse input is not injected on X11");
        break;
      }
      if (!send_key(*key)) {
        result.error = x_error("The key has no key code on this keyboard");
        break;
      }
      ++result.accepted;
    }
    XSync(display, False);
    return result;
  }

  bool send_key(const KeyEvent& key) {
    const bool up = (key.flags & keyeventf::keyup) != 0;
    if ((key.flags & keyeventf::unicode) != 0) return send_unit(key.scan, up);
    const KeySym symbol = keysym_for(key.vk);
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (code == 0) return false;
    XTestFakeKeyEvent(display, code, up ? False : True, CurrentTime);
    return true;
  }

  // A Unicode unit as Windows takes it: a key-down and a key-up per UTF-16
  // unit. The character is typed whole at the down of its last unit.
  bool send_unit(char16_t unit, bool up) {
    if (up) return true;
    if (is_high_surrogate(unit)) {
      pending_high_surrogate = unit;
      return true;
    }
    char32_t character = unit;
    if (is_low_surrogate(unit)) {
      if (pending_high_surrogate == 0) return true;  // a lone half types nothing
      character = 0x10000 + ((static_cast<char32_t>(pending_high_surrogate) - 0xD800) << 10U) + (unit - 0xDC00);
    }
    pending_high_surrogate = 0;
    return type_character(character);
  }

  bool type_character(char32_t character) {
    const KeySym symbol = keysym_for_character(character);
    // A key that types the character without Shift is pressed as it is; any
    // other character goes through a spare key code.
    const KeyCode existing = XKeysymToKeycode(display, symbol);
    if (existing != 0 && XkbKeycodeToKeysym(display, existing, 0, 0) == symbol) {
      XTestFakeKeyEvent(display, existing, True, CurrentTime);
      XTestFakeKeyEvent(display, existing, False, CurrentTime);
      return true;
    }
    const KeyCode code = spare_keycode_for(symbol);
    if (code == 0) return false;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    return true;
  }

  // Clients look a key code up when they handle its event, which may be
  // well after it was sent: a spare key code keeps its character until every
  // other spare one was used since, instead of going back at once. Each
  // character of one call gets a code of its own; only a text with more
  // distinct characters than there are spare codes reuses one within a
  // call, after a pause that lets the clients catch up.
  KeyCode spare_keycode_for(KeySym symbol) {
    if (spare_codes.empty()) find_spare_keycodes();
    if (spare_codes.empty()) return 0;
    for (std::size_t i = 0; i < spare_codes.size(); ++i) {
      if (spare_symbols[i] == symbol) return spare_codes[i];
    }
    const std::size_t slot = next_spare % spare_codes.size();
    ++next_spare;
    ++remaps_in_call;
    if (remaps_in_call > spare_codes.size()) {
      XSync(display, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    KeySym symbols[2] = {symbol, symbol};
    XChangeKeyboardMapping(display, spare_codes[slot], 2, symbols, 1);
    // The new mapping reaches the clients before the key does.
    XSync(display, False);
    spare_symbols[slot] = symbol;
    return spare_codes[slot];
  }

  // The key codes the keyboard map leaves without any symbol.
  void find_spare_keycodes() {
    int min_code = 0;
    int max_code = 0;
    XDisplayKeycodes(display, &min_code, &max_code);
    int per_code = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
    if (map == nullptr) return;
    for (int code = max_code; code >= min_code && spare_codes.size() < kMaxSpareCodes; --code) {
      bool empty = true;
      for (int i = 0; i < per_code; ++i) {
        if (map[(code - min_code) * per_code + i] != NoSymbol) empty = false;
      }
      if (empty) spare_codes.push_back(static_cast<KeyCode>(code));
    }
    XFree(map);
    spare_symbols.assign(spare_codes.size(), NoSymbol);
  }

  // The user's keyboard map as it was: the spare codes lose their characters.
  void release_spare_keycodes() {
    for (std::size_t i = 0; i < spare_codes.size(); ++i) {
      if (spare_symbols[i] == NoSymbol) continue;
      KeySym none[2] = {NoSymbol, NoSymbol};
      XChangeKeyboardMapping(display, spare_codes[i], 2, none, 1);
    }
    XSync(display, False);
  }

  // --- key state -------------------------------------------------------

  bool keysym_down(const std::array<char, 32>& keys, KeySym symbol) {
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
  }

  std::uint16_t state_of(VirtualKey key) {
    std::array<char, 32> keys{};
    XQueryKeymap(display, keys.data());
    bool down = keysym_down(keys, keysym_for(key));
    // The generic modifiers are down when either side is.
    if (key == vk::shift) down = down || keysym_down(keys, XK_Shift_R);
    if (key == vk::control) down = down || keysym_down(keys, XK_Control_R);
    if (key == vk::menu) down = down || keysym_down(keys, XK_Alt_R);
    return down ? 0x8000U : 0U;
  }

  std::uint16_t get_async_key_state(VirtualKey key) override {
    const std::lock_guard lock(mutex);
    return state_of(key);
  }
  std::uint16_t get_key_state(VirtualKey key) override { return get_async_key_state(key); }
  std::expected<KeyboardState, OsError> get_keyboard_state() override {
    const std::lock_guard lock(mutex);
    KeyboardState state{};
    for (std::size_t key = 0; key < state.size(); ++key) {
      if (keysym_for(static_cast<VirtualKey>(key)) != NoSymbol && state_of(static_cast<VirtualKey>(key)) != 0) {
        state[key] = 0x80;
      }
    }
    return state;
  }

  // --- windows ---------------------------------------------------------

  std::optional<std::string> property_text(Window window, Atom property, Atom type) {
    Atom actual_type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, type, &actual_type, &format, &items,
                           &remaining, &data) != Success) {
      return std::nullopt;
    }
    std::optional<std::string> text;
    if (data != nullptr && actual_type == type && format == 8) text.emplace(reinterpret_cast<char*>(data), items);
    if (data != nullptr) XFree(data);
    return text;
  }

  std::optional<unsigned long> property_cardinal(Window window, Atom property, Atom type) {
    Atom actual_type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actual_type, &format, &items, &remaining,
                           &data) != Success) {
      return std::nullopt;
    }
    std::optional<unsigned long> value;
    if (data != nullptr && actual_type == type && format == 32 && items == 1) {
      value = *reinterpret_cast<unsigned long*>(data);
    }
    if (data != nullptr) XFree(data);
    return value;
  }

  bool window_exists(Window window) {
    XWindowAttributes attributes;
    return window != None && XGetWindowAttributes(display, window, &attributes) != 0;
  }

  Hwnd foreground_window() override {
    const std::lock_guard lock(mutex);
    if (const auto active = property_cardinal(root, net_active_window, XA_WINDOW); active && *active != None) {
      return *active;
    }
    // Without a window manager the focus window is the one in front.
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus == None || focus == PointerRoot ? 0 : focus;
  }

  std::expected<Hwnd, OsError> gui_thread_focus(ThreadId) override {
    return std::unexpected(OsError{.code = os_error::invalid_thread_id, .message = "X11 windows have no thread"});
  }

  std::string window_title(Hwnd window) override {
    const std::lock_guard lock(mutex);
    if (!window_exists(window)) return {};
    if (auto title = property_text(window, net_wm_name, utf8_string)) return *title;
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
      title = name;
      XFree(name);
    }
    return title;
  }

  std::optional<WindowThreadProcess> window_thread_process(Hwnd window) override {
    const std::lock_guard lock(mutex);
    if (!window_exists(window)) return std::nullopt;
    // Clients that do not say their process id have 0.
    const auto pid = property_cardinal(window, net_wm_pid, XA_CARDINAL);
    return WindowThreadProcess{.thread = 0, .process = static_cast<ProcessId>(pid.value_or(0))};
  }

  std::expected<std::string, OsError> process_image_path(ProcessId process) override {
    if (process == 0) return std::unexpected(OsError{.code = os_error::invalid_parameter, .message = "No process"});
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/" + std::to_string(process) + "/exe", error);
    if (error) return std::unexpected(OsError{.code = static_cast<std::uint32_t>(error.value()), .message = error.message()});
    return path.string();
  }

  Hwnd root_ancestor(Hwnd window) override {
    const std::lock_guard lock(mutex);
    Window current = window;
    while (true) {
      Window root_return = None;
      Window parent = None;
      Window* children = nullptr;
      unsigned int count = 0;
      if (XQueryTree(display, current, &root_return, &parent, &children, &count) == 0) return 0;
      if (children != nullptr) XFree(children);
      if (parent == root_return || parent == None) return current;
      current = parent;
    }
  }

  bool is_window(Hwnd window) override {
    const std::lock_guard lock(mutex);
    return window_exists(window);
  }

  bool is_hung_app_window(Hwnd) override { return false; }

  bool set_foreground_window(Hwnd window) override {
    const std::lock_guard lock(mutex);
    if (!window_exists(window)) return false;
    const bool managed = property_cardinal(root, net_supporting_wm_check, XA_WINDOW).value_or(None) != None;
    if (managed) {
      // The window manager decides what comes to the front; source 2 says
      // a pager-like tool asks, which managers honour without stealing
      // protection.
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = net_active_window;
      event.xclient.format = 32;
      event.xclient.data.l[0] = 2;
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    XRaiseWindow(display, window);
    if (!managed) XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    return true;
  }

  bool attach_thread_input(ThreadId, ThreadId, bool) override { return false; }
  ProcessId current_process_id() override { return static_cast<ProcessId>(getpid()); }
};

X11PasteInput::X11PasteInput(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
X11PasteInput::~X11PasteInput() = default;

Result<std::unique_ptr<X11PasteInput>> X11PasteInput::create(const std::string& display_name) {
  Display* display = open_own_display(display_name);
  if (display == nullptr) return fail("Cannot open the X display for typing a paste");
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (XTestQueryExtension(display, &event_base, &error_base, &major, &minor) == 0) {
    close_own_display(display);
    return fail("The X display has no XTest extension for typing a paste");
  }
  return std::unique_ptr<X11PasteInput>(new X11PasteInput(std::make_unique<Connection>(display)));
}

PasteInputPorts X11PasteInput::ports() {
  return {*connection_, *connection_, *connection_, connection_->clock, connection_->sleeper, *connection_->spawner};
}

}  // namespace velutrin::platform::linux_x11

namespace velutrin::platform {

Result<std::unique_ptr<PasteInput>> make_paste_input(InputSession&) {
  auto input = linux_x11::X11PasteInput::create();
  if (!input) return std::unexpected(input.error());
  return std::unique_ptr<PasteInput>(std::move(*input));
}

}  // namespace velutrin::platform

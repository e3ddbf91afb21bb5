/*
 * Hosts a web page in a top-level Win32 window through WebView2. The window is created first and
 * can be shown empty; attach then asks for a controller, and its asynchronous completion runs
 * through on_controller to configure_web_view, which registers the event handlers and navigates to
 * the embedded origin. Requests on that origin are answered from the host's asset callback.
 * Outgoing frames pass through the outbox, which follows page loads by generation, and incoming
 * messages carry that generation to the host. Web view callbacks hold weak references, so a page
 * can go while some are pending.
 */
#include "platform/windows/page_window.h"

#include <dwmapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "common/log.h"
#include "platform/page_origin.h"
#include "platform/page_protocol.h"
#include "platform/windows/com_callback.h"
#include "platform/windows/error_text.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform::windows {
namespace {

using Microsoft::WRL::ComPtr;

constexpr wchar_t page_window_class[] = L"velutrin.page";

// Texts the web view hands out in memory the caller frees.
class CoTaskText {
 public:
  CoTaskText() = default;
  ~CoTaskText() { CoTaskMemFree(text_); }
  // A copy would free the same text twice.
  CoTaskText(const CoTaskText&) = delete;
  CoTaskText& operator=(const CoTaskText&) = delete;
  // Use one object per call: a second call through out() would overwrite the pointer without
  // freeing the first text.
  LPWSTR* out() { return &text_; }
  [[nodiscard]] std::string utf8() const { return text_ != nullptr ? from_wide(text_) : std::string(); }

 private:
  LPWSTR text_{nullptr};
};

// Finds the PageWindow behind a window handle. The pointer arrives with WM_NCCREATE and lives in
// the window's user data; messages sent before that, such as the first WM_GETMINMAXINFO, find null
// and get the default handling.
LRESULT CALLBACK page_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* page = reinterpret_cast<PageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // The pointer was read above, so the page still receives this last message while the window no
  // longer refers to it.
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  // WM_NCCREATE goes to the default procedure, whose TRUE lets the creation continue and which
  // sets the window's title.
  if (page != nullptr && message != WM_NCCREATE) return page->on_message(window, message, wparam, lparam);
  return DefWindowProcW(window, message, wparam, lparam);
}

// The program's icon, resource 1 of the executable (the one Explorer shows),
// drawn for `side` pixels; null when the executable carries none.
HICON program_icon(int side) {
  return static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(program_icon_resource), IMAGE_ICON, side, side, 0));
}

void register_page_window_class() {
  // A class name can be registered once per module, so a static initialiser does it on the first
  // call and later calls pass straight through.
  static const bool registered = [] {
    // The background brush stays null, so the system paints nothing of its own; on_message fills
    // the background on WM_ERASEBKGND.
    WNDCLASSEXW klass{};
    klass.cbSize = sizeof(klass);
    klass.style = CS_HREDRAW | CS_VREDRAW;
    klass.lpfnWndProc = &page_window_procedure;
    klass.hInstance = GetModuleHandleW(nullptr);
    klass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Kept for the life of the process, as the class is.
    klass.hIcon = program_icon(GetSystemMetrics(SM_CXICON));
    klass.hIconSm = program_icon(GetSystemMetrics(SM_CXSMICON));
    klass.lpszClassName = page_window_class;
    return RegisterClassExW(&klass) != 0;
  }();
  (void)registered;
}

// The pages draw their own title bar; without decorations the window has
// none, only the sizing border when it may be resized.
DWORD window_style(const WindowSpec& spec) {
  // A window of fixed size loses the sizing border and the maximise box: 0x00CF0000 becomes
  // 0x00CA0000.
  if (spec.decorations) return WS_OVERLAPPEDWINDOW & ~(spec.resizable ? 0U : DWORD{WS_THICKFRAME | WS_MAXIMIZEBOX});
  // WS_MINIMIZEBOX and WS_SYSMENU draw nothing without a caption, but they let a click on the
  // taskbar button minimise the window and keep the system menu.
  return WS_POPUP | WS_MINIMIZEBOX | WS_SYSMENU | (spec.resizable ? DWORD{WS_THICKFRAME} : 0U);
}

DWORD window_ex_style(const WindowSpec& spec) {
  DWORD style = 0;
  if (spec.always_on_top) style |= WS_EX_TOPMOST;
  // A tool window has no taskbar button and is left out of Alt+Tab as well.
  if (spec.skip_taskbar) style |= WS_EX_TOOLWINDOW;
  return style;
}

// Rounds to the nearest pixel, halves away from zero: 333 at a scale of 1.5 is 499.5 and becomes
// 500.
int physical(std::uint32_t logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

Status hresult_status(HRESULT result) {
  if (SUCCEEDED(result)) return ok();
  return fail(win32_error_text(static_cast<unsigned long>(result)));
}

// The web view's structure starts with alpha, so the channels are reordered here.
COREWEBVIEW2_COLOR web_view_colour(Rgba colour) {
  return COREWEBVIEW2_COLOR{colour.alpha, colour.red, colour.green, colour.blue};
}

// A memory stream over the asset's bytes, for the web view's response.
ComPtr<IStream> stream_of(const std::string& body) {
  ComPtr<IStream> stream;
  // SHCreateMemStream copies the bytes, so the body may go away while the web view still reads.
  // Attach takes over the reference it returns; a plain assignment would add one more and leak the
  // stream.
  stream.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
  return stream;
}

// Kinds without a case of their own, such as a failed GPU process, are reported as other.
PageProcessFailure failure_of(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: return PageProcessFailure::browser_exited;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: return PageProcessFailure::render_exited;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE: return PageProcessFailure::render_unresponsive;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED: return PageProcessFailure::frame_render_exited;
    default: return PageProcessFailure::other;
  }
}

// Counts from system start, so a change of the wall clock doesn't disturb the intervals measured
// with it.
Millis monotonic_now() { return Millis{static_cast<Millis::rep>(GetTickCount64())}; }

}  // namespace

// background_ is taken from spec_ because the parameter has been moved from by then. It is the
// colour the window itself paints; the web view's own background is kept apart from it.
PageWindow::PageWindow(WindowSpec spec, PageWindowEvents events, bool developer_tools)
    : spec_(std::move(spec)), events_(std::move(events)), developer_tools_(developer_tools),
      background_(spec_.background) {}

// The owner may have called destroy already; a second run finds null handles and does nothing.
PageWindow::~PageWindow() { destroy(); }

// Builds the window without a web view, which attach adds later. The page is held by a shared_ptr
// from the start because the web view's callbacks refer to it weakly.
Result<std::shared_ptr<PageWindow>> PageWindow::create(const WindowSpec& spec, PageWindowEvents events,
                                                       bool developer_tools) {
  register_page_window_class();
  std::shared_ptr<PageWindow> page(new PageWindow(spec, std::move(events), developer_tools));  // NOLINT: private constructor
  // There is no window to ask for its DPI yet, so the system's is used: 144 DPI gives 1.5.
  const double scale = static_cast<double>(GetDpiForSystem()) / USER_DEFAULT_SCREEN_DPI;
  // The requested size is that of the client area. 800 by 600 at 1.5 is 1200 by 900 pixels, and
  // the call below grows the rectangle by the frame. Its left and top may turn negative, so the
  // outer size is taken as a difference.
  RECT frame{0, 0, physical(spec.size.width, scale), physical(spec.size.height, scale)};
  AdjustWindowRectExForDpi(&frame, window_style(spec), FALSE, window_ex_style(spec), GetDpiForSystem());
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  if (spec.centered) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    // The point (0, 0) lies on the primary monitor. If the query fails, the default position
    // stays.
    if (GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
      const RECT& area = monitor.rcWork;
      // On a work area 1920 wide, a window of 1200 starts 360 from its left edge; one of 2000
      // would start at -40 and is held at 0.
      x = area.left + std::max((area.right - area.left - width) / 2, 0L);
      y = area.top + std::max((area.bottom - area.top - height) / 2, 0L);
    }
  }
  const std::wstring title = to_wide(spec.title);
  // The page's address travels as the creation parameter to page_window_procedure. on_message
  // already runs during this call, so the page must be fully constructed before it.
  HWND window = CreateWindowExW(window_ex_style(spec), page_window_class, title.c_str(), window_style(spec), x, y,
                                width, height, nullptr, nullptr, GetModuleHandleW(nullptr), page.get());
  if (window == nullptr) return fail(win32_error_text(GetLastError()));
  page->window_ = window;
  // The window may have opened on a monitor whose DPI differs from the system's, so the window
  // itself is asked.
  page->set_icons(GetDpiForWindow(window));
  if (spec.visible) {
    ShowWindow(window, spec.focused ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (spec.focused) SetForegroundWindow(window);
  }
  return page;
}

// Starts the creation of the web view and returns before it is there; on_controller receives the
// outcome. Without a window or an environment it does nothing.
void PageWindow::attach(ICoreWebView2Environment* environment) {
  if (window_ == nullptr || environment == nullptr) return;
  // Kept because the resource handler needs the environment to create its responses.
  environment_ = environment;
  // The web view keeps its handlers alive, so a strong reference in them would tie the page and
  // its web view into a cycle that is never released.
  auto self = weak();
  const auto handler =
      ComCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                  IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                  ICoreWebView2Controller*>::make([self](HRESULT result, ICoreWebView2Controller* controller) {
        if (auto page = self.lock()) page->on_controller(result, controller);
        return S_OK;
      });
  // A request that fails at once takes the same path as one that completes with an error, so the
  // host hears of the blank window either way.
  if (const HRESULT started = environment->CreateCoreWebView2Controller(window_, handler.Get()); FAILED(started)) {
    on_controller(started, nullptr);
  }
}

// Lets go of the web view but keeps the window, so attach can be called again with another
// environment. Until then eval queues its scripts and post drops its frames.
void PageWindow::detach() {
  if (controller_) controller_->Close();
  controller_.Reset();
  web_view_.Reset();
  environment_.Reset();
}

void PageWindow::environment_failed(const std::string& reason) {
  log_line("failed to start the web view of window " + spec_.label + ": " + reason);
}

void PageWindow::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  // destroy may have run while the request was pending and the page was still referenced
  // elsewhere. A controller arriving now has no window to live in and is closed.
  if (window_ == nullptr) {
    if (controller != nullptr) controller->Close();
    return;
  }
  // Nothing sets a window up again after these (a browser that died while
  // the windows were set up on it reports no crash of a web view it never
  // gave): the window stays blank, and the user is told.
  if (FAILED(result) || controller == nullptr) {
    log_line("failed to start the web view of window " + spec_.label + ": " +
             win32_error_text(static_cast<unsigned long>(result)));
    if (events_.left_blank) events_.left_blank(PageWindowsTrouble::windows_left_blank);
    return;
  }
  controller_ = controller;
  if (FAILED(controller_->get_CoreWebView2(&web_view_)) || !web_view_) {
    log_line("failed to start the web view of window " + spec_.label + ": no web view");
    // A controller without a web view is of no use; dropping it makes later checks of controller_
    // see that there is none.
    controller_->Close();
    controller_.Reset();
    if (events_.left_blank) events_.left_blank(PageWindowsTrouble::windows_left_blank);
    return;
  }
  configure_web_view();
}

// Called once per controller, with both pointers set. The handlers are registered before Navigate,
// so the first load already gets its assets, its outbox generation and its completion event
// through them.
void PageWindow::configure_web_view() {
  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(web_view_->get_Settings(&settings)) && settings) {
    settings->put_AreDevToolsEnabled(developer_tools_ ? TRUE : FALSE);
    settings->put_AreDefaultContextMenusEnabled(developer_tools_ ? TRUE : FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    // The page's messages to WebMessageReceived depend on this setting.
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_AreDefaultScriptDialogsEnabled(TRUE);
  }
  // Transparency wins over a background colour given in the same spec.
  if (spec_.transparent) set_webview_background(Rgba{0, 0, 0, 0});
  else if (spec_.background) set_webview_background(*spec_.background);

  auto self = weak();
  // Each registration overwrites the token. It isn't kept, since no handler is removed singly:
  // they go with the web view.
  EventRegistrationToken token{};
  // The trailing star matches every address that begins with the origin; other requests don't
  // raise the event.
  const std::wstring filter = to_wide(std::string(page_origin) + "*");
  web_view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  web_view_->add_WebResourceRequested(
      ComCallback<ICoreWebView2WebResourceRequestedEventHandler, IID_ICoreWebView2WebResourceRequestedEventHandler,
                  ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*>::make(
          [self](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            auto page = self.lock();
            // After detach there is no environment to create a response with, so the request is
            // left unanswered here.
            if (!page || !page->environment_) return S_OK;
            ComPtr<ICoreWebView2WebResourceRequest> request;
            CoTaskText uri;
            if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(uri.out()))) return S_OK;
            const auto path = asset_path_of(uri.utf8(), page_origin);
            ComPtr<ICoreWebView2WebResourceResponse> response;
            // An address that yields no asset path is answered here with 404; left without a
            // response, the request would go on to the network.
            if (!path) {
              page->environment_->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", &response);
            } else {
              const PageAsset asset = page->events_.asset(*path);
              // nosniff makes the browser keep to the declared type instead of guessing one from
              // the content, so the asset's content type has to be right.
              const std::wstring headers =
                  to_wide("Content-Type: " + asset.content_type + "\r\nX-Content-Type-Options: nosniff");
              const auto stream = stream_of(asset.body);
              page->environment_->CreateWebResourceResponse(stream.Get(), 200, L"OK", headers.c_str(), &response);
            }
            if (response) args->put_Response(response.Get());
            return S_OK;
          })
          .Get(),
      &token);

  // Pages stay on the embedded origin; a web link goes to the browser.
  web_view_->add_NavigationStarting(
      ComCallback<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler,
                  ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>::make(
          [self](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            // A navigation that stays on the origin begins a new load in the outbox, and
            // NavigationCompleted opens that load. A reload after a failed process comes through
            // here as well.
            auto page = self.lock();
            if (!page) return S_OK;
            CoTaskText uri;
            // An address that can't be read can't be checked, so the navigation is refused.
            if (FAILED(args->get_Uri(uri.out()))) return args->put_Cancel(TRUE);
            const std::string address = uri.utf8();
            // Leaving the origin is cancelled in any case. The browser gets the address only when
            // the user started the navigation, so a script or a redirect on its own can't open
            // browser windows.
            if (!is_on_page_origin(address, page_origin)) {
              args->put_Cancel(TRUE);
              BOOL by_user = FALSE;
              if (SUCCEEDED(args->get_IsUserInitiated(&by_user)) && by_user && is_external_web_link(address)) {
                page->events_.open_in_browser(address);
              }
              return S_OK;
            }
            (void)page->outbox_.begin_load();
            return S_OK;
          })
          .Get(),
      &token);
  web_view_->add_FrameNavigationStarting(
      ComCallback<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler,
                  ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>::make(
          [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            // Embedded frames are held to the same origin, but a refused address isn't passed to
            // the browser. No page state is needed, so the handler captures nothing.
            CoTaskText uri;
            if (FAILED(args->get_Uri(uri.out())) || !is_on_page_origin(uri.utf8(), page_origin)) {
              args->put_Cancel(TRUE);
            }
            return S_OK;
          })
          .Get(),
      &token);
  web_view_->add_NewWindowRequested(
      ComCallback<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler,
                  ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>::make(
          [self](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            args->put_Handled(TRUE);  // never a second browser window
            auto page = self.lock();
            CoTaskText uri;
            BOOL by_user = FALSE;
            // The same conditions as for a navigation away: a user's action and an external web
            // link. Other requests for a window end here without effect.
            if (page && SUCCEEDED(args->get_Uri(uri.out())) && SUCCEEDED(args->get_IsUserInitiated(&by_user)) &&
                by_user && is_external_web_link(uri.utf8())) {
              page->events_.open_in_browser(uri.utf8());
            }
            return S_OK;
          })
          .Get(),
      &token);
  web_view_->add_NavigationCompleted(
      ComCallback<ICoreWebView2NavigationCompletedEventHandler, IID_ICoreWebView2NavigationCompletedEventHandler,
                  ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*>::make(
          [self](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
            auto page = self.lock();
            BOOL success = FALSE;
            // After a failed load the outbox stays unopened and the host isn't told that the page
            // loaded.
            if (!page || FAILED(args->get_IsSuccess(&success)) || !success) return S_OK;
            page->failures_.on_page_alive();
            // The frames the outbox gives out on opening are posted before loaded is reported, so
            // what the host sends in answer to loaded comes after them.
            for (const auto& frame : page->outbox_.open(page->outbox_.generation(), page->spec_.label)) {
              page->post(frame);
            }
            page->events_.loaded(page->spec_.label);
            return S_OK;
          })
          .Get(),
      &token);
  web_view_->add_WebMessageReceived(
      ComCallback<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler,
                  ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>::make(
          [self](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            auto page = self.lock();
            if (!page) return S_OK;
            CoTaskText source;
            CoTaskText text;
            // Only our own pages speak to the host; a message that is not a
            // text is not a protocol message.
            if (FAILED(args->get_Source(source.out())) || !is_on_page_origin(source.utf8(), page_origin)) return S_OK;
            if (FAILED(args->TryGetWebMessageAsString(text.out()))) return S_OK;
            // A message proves that the page runs, just as a completed load does, and the failure
            // watch is told of both.
            page->failures_.on_page_alive();
            // The generation goes along so that a reply can be addressed through send_to_load to
            // the load that asked, not to whichever page is there by then.
            page->events_.message(page->spec_.label, page->outbox_.generation(), text.utf8());
            return S_OK;
          })
          .Get(),
      &token);

  // The processes behind the web view fail now and then; what to do is
  // decided apart from the web view (PageFailureWatch): a busy page is left
  // alone, a dead one loaded again, the browser's end handed to the host.
  web_view_->add_ProcessFailed(
      ComCallback<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                  ICoreWebView2ProcessFailedEventArgs*>::make(
          [self](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            auto page = self.lock();
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            if (!page || FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
            page->on_process_failed(failure_of(kind));
            return S_OK;
          })
          .Get(),
      &token);

  // Size messages that came before the controller existed had no effect on the web view, so it
  // gets its bounds now.
  resize_web_view();
  controller_->put_IsVisible(TRUE);
  // web_view_ is set by now, so eval runs each script at once instead of appending to the list
  // being walked.
  for (auto& script : waiting_scripts_) eval(std::move(script));
  waiting_scripts_.clear();
  const std::wstring address = to_wide(std::string(page_origin) + spec_.entry);
  web_view_->Navigate(address.c_str());
}

// The taskbar and Alt+Tab ask the window for its icons; drawn for the
// window's own DPI, they stay sharp on every monitor.
void PageWindow::set_icons(UINT dpi) {
  // The position in this table is also the slot in icons_, so each kind of icon replaces its own
  // predecessor.
  const std::array<std::pair<WPARAM, int>, 2> kinds{{{ICON_BIG, SM_CXICON}, {ICON_SMALL, SM_CXSMICON}}};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    HICON icon = program_icon(GetSystemMetricsForDpi(kinds[i].second, dpi));
    // When no icon can be loaded, the window keeps the one it has.
    if (icon == nullptr) continue;
    SendMessageW(window_, WM_SETICON, kinds[i].first, reinterpret_cast<LPARAM>(icon));
    // The old icon is destroyed only after the window has been given the new one, so the window
    // doesn't refer to a dead handle in between.
    if (icons_[i] != nullptr) DestroyIcon(icons_[i]);
    icons_[i] = icon;
  }
}

// Carries out what the failure watch decides from the kind of failure and the time it happened.
// The page is loaded again in the existing web view, while the browser's end is only reported,
// since a new environment has to come from the host through attach.
void PageWindow::on_process_failed(PageProcessFailure failure) {
  switch (failures_.on_failure(failure, monotonic_now())) {
    case PageProcessAction::none: break;
    case PageProcessAction::reload_page:
      log_line("the page of window " + spec_.label + " stopped; loading it again");
      if (web_view_) {
        const std::wstring address = to_wide(std::string(page_origin) + spec_.entry);
        web_view_->Navigate(address.c_str());
      }
      break;
    case PageProcessAction::stop_reloading:
      log_line("the page of window " + spec_.label + " keeps stopping; it is not loaded again");
      if (events_.left_blank) events_.left_blank(PageWindowsTrouble::page_keeps_stopping);
      break;
    case PageProcessAction::restart_browser:
      if (events_.browser_process_failed) events_.browser_process_failed();
      break;
  }
}

std::string PageWindow::title() const {
  if (window_ == nullptr) return {};
  // One character more for the terminator, which GetWindowTextW counts in the buffer size. A title
  // of 4 characters needs 5, the call returns 4, and the text is cut back to that.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window_)) + 1, L'\0');
  const int length = GetWindowTextW(window_, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(length, 0)));
  return from_wide(text);
}

void PageWindow::show() {
  ShowWindow(window_, maximize_on_show_ ? SW_SHOWMAXIMIZED : SW_SHOW);
  // The mark holds for one showing; later calls use the plain SW_SHOW.
  maximize_on_show_ = false;
}
void PageWindow::hide() { ShowWindow(window_, SW_HIDE); }
void PageWindow::minimize() { ShowWindow(window_, SW_MINIMIZE); }
// A hidden window is only marked maximised, so it comes up maximised when it
// is shown; a shown one fills its screen's work area at once.
void PageWindow::maximize() {
  if (!IsWindowVisible(window_)) {
    maximize_on_show_ = true;
    return;
  }
  ShowWindow(window_, SW_MAXIMIZE);
}
void PageWindow::unminimize() {
  // SW_RESTORE would also bring a maximised window back to its normal size, so it is used only on
  // a minimised one.
  if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
}

Status PageWindow::set_focus() {
  // Windows may refuse the foreground to a background process; the window
  // then flashes in the taskbar, which is all the system allows.
  SetForegroundWindow(window_);
  SetFocus(window_);
  // Focus on the window alone would leave the keyboard outside the page. WM_SETFOCUS moves it
  // inside too, but the result of this call can be returned to the caller.
  if (controller_) return hresult_status(controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC));
  return ok();
}

// The window has no caption of its own: the press the page reported becomes
// a press on a caption, and the system's move loop follows the pointer until
// the button goes up. The capture the web view took for the press is given
// up first, else the move loop would never see the pointer. Posted, so the
// loop runs from the message loop rather than inside the web view's message
// handler.
Status PageWindow::start_dragging() {
  // GetAsyncKeyState reports the physical buttons, so with swapped buttons the primary one is the
  // right.
  const int primary = GetSystemMetrics(SM_SWAPBUTTON) != 0 ? VK_RBUTTON : VK_LBUTTON;
  // The high bit means pressed at this moment. If the button went up while the page's message was
  // on its way, the move loop would start without the release that ends it.
  if ((GetAsyncKeyState(primary) & 0x8000) == 0) return fail("the pointer button is no longer pressed");
  POINT cursor{};
  if (!GetCursorPos(&cursor)) return fail(win32_error_text(GetLastError()));
  ReleaseCapture();
  // The message takes screen coordinates, as GetCursorPos gives them. Each is packed into 16 bits,
  // and a negative one on a monitor to the left survives as a signed value: -100 becomes 0xFF9C.
  if (!PostMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y))) {
    return fail(win32_error_text(GetLastError()));
  }
  return ok();
}

// Centres on the monitor the window is on or nearest to, whereas create uses the primary one.
Status PageWindow::center() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return fail(win32_error_text(GetLastError()));
  }
  RECT frame{};
  if (!GetWindowRect(window_, &frame)) return fail(win32_error_text(GetLastError()));
  const RECT& area = monitor.rcWork;
  const LONG width = frame.right - frame.left;
  const LONG height = frame.bottom - frame.top;
  const LONG x = area.left + std::max((area.right - area.left - width) / 2, 0L);
  // A window taller than the work area keeps its top edge in view: with 1040 available and a
  // height of 1100 the offset would be -30 and is held at 0.
  const LONG y = area.top + std::max((area.bottom - area.top - height) / 2, 0L);
  if (!SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
    return fail(win32_error_text(GetLastError()));
  }
  return ok();
}

Status PageWindow::set_title(std::string_view title) {
  if (!SetWindowTextW(window_, to_wide(title).c_str())) return fail(win32_error_text(GetLastError()));
  return ok();
}

Status PageWindow::set_inner_size(LogicalSize size) {
  const UINT dpi = GetDpiForWindow(window_);
  const double ratio = scale();
  RECT frame{0, 0, physical(size.width, ratio), physical(size.height, ratio)};
  // The styles are read back from the window, so the frame is computed for what it has now and not
  // for what the spec asked at creation.
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE));
  AdjustWindowRectExForDpi(&frame, style, FALSE, ex_style, dpi);
  if (!SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                    SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)) {
    return fail(win32_error_text(GetLastError()));
  }
  return ok();
}

// Takes effect when the system next asks with WM_GETMINMAXINFO; a window already smaller isn't
// resized here.
void PageWindow::set_min_size(std::optional<LogicalSize> size) { spec_.min_size = size; }

Status PageWindow::set_always_on_top(bool on_top) {
  // The second argument does the work, so SWP_NOZORDER must not be among the flags.
  if (!SetWindowPos(window_, on_top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                    SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE)) {
    return fail(win32_error_text(GetLastError()));
  }
  return ok();
}

Status PageWindow::set_shadow(bool shadow) {
  // A window without a frame gets the system's shadow back from a one-pixel
  // frame margin; no margin, no shadow.
  const int margin = shadow ? 1 : 0;
  const MARGINS margins{margin, margin, margin, margin};
  return hresult_status(DwmExtendFrameIntoClientArea(window_, &margins));
}

void PageWindow::set_background(Rgba colour) {
  background_ = colour;
  // TRUE asks for the background to be erased, which brings WM_ERASEBKGND and with it the new
  // colour.
  InvalidateRect(window_, nullptr, TRUE);
}

void PageWindow::set_webview_background(Rgba colour) {
  if (!controller_) {
    spec_.background = colour;  // given to the web view when it arrives
    return;
  }
  ComPtr<ICoreWebView2Controller2> controller2;
  // The background colour belongs to a later controller interface. A runtime without it keeps its
  // default colour, and no error is reported.
  if (SUCCEEDED(controller_->QueryInterface(IID_ICoreWebView2Controller2,
                                            reinterpret_cast<void**>(controller2.GetAddressOf())))) {
    controller2->put_DefaultBackgroundColor(web_view_colour(colour));
  }
}

bool PageWindow::is_visible() const { return IsWindowVisible(window_) != FALSE; }

// The reverse of physical: a client area 1000 pixels wide at a scale of 1.25 is reported as 800.
LogicalSize PageWindow::inner_size() const {
  RECT client{};
  GetClientRect(window_, &client);
  const double ratio = scale();
  return LogicalSize{static_cast<std::uint32_t>(std::lround((client.right - client.left) / ratio)),
                     static_cast<std::uint32_t>(std::lround((client.bottom - client.top) / ratio))};
}

// The outbox decides whether the frame may go out now; if it returns nothing, nothing is posted
// here.
void PageWindow::send(std::string frame) {
  if (auto now = outbox_.to_current(std::move(frame))) post(*now);
}

// Meant for one particular load: the outbox compares nothing here but receives the generation with
// the frame, and only what it returns is posted.
void PageWindow::send_to_load(std::uint64_t generation, std::string frame) {
  if (auto now = outbox_.to_load(generation, std::move(frame))) post(*now);
}

// Before the web view exists, scripts wait in order for configure_web_view. The result of a script
// is ignored, so a failing one goes unnoticed by the caller.
void PageWindow::eval(std::string script) {
  if (!web_view_) {
    waiting_scripts_.push_back(std::move(script));
    return;
  }
  const std::wstring wide = to_wide(script);
  web_view_->ExecuteScript(
      wide.c_str(), ComCallback<ICoreWebView2ExecuteScriptCompletedHandler, IID_ICoreWebView2ExecuteScriptCompletedHandler,
                                HRESULT, LPCWSTR>::make([](HRESULT, LPCWSTR) { return S_OK; })
                        .Get());
}

// The frame must be JSON text already. Without a web view it is dropped, not queued.
void PageWindow::post(std::string_view frame) {
  if (web_view_) web_view_->PostWebMessageAsJson(to_wide(frame).c_str());
}

// Closes the web view while its parent window still exists, then the window, then the icons. Each
// handle is cleared, so a repeated call is harmless.
void PageWindow::destroy() {
  if (controller_) controller_->Close();
  controller_.Reset();
  web_view_.Reset();
  if (window_ != nullptr) {
    HWND window = window_;
    // Cleared before the window goes, so a controller that arrives later is turned away by
    // on_controller.
    window_ = nullptr;
    // DestroyWindow sends further messages. With the pointer gone they bypass on_message, which
    // would otherwise store the dying handle in window_ again.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
  // The window never owned the icons it was given.
  for (HICON& icon : icons_) {
    if (icon != nullptr) DestroyIcon(icon);
    icon = nullptr;
  }
}

// 120 DPI gives 1.25. Without a window the scale is 1.0, so callers can divide by it.
double PageWindow::scale() const {
  const UINT dpi = window_ != nullptr ? GetDpiForWindow(window_) : 0;
  return dpi > 0 ? static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI : 1.0;
}

void PageWindow::resize_web_view() {
  if (!controller_) return;
  RECT client{};
  GetClientRect(window_, &client);
  controller_->put_Bounds(client);
}

// Handles the window's messages for page_window_procedure. Cases that return keep the message from
// the default procedure; those that break pass it on afterwards.
LRESULT PageWindow::on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages of CreateWindowExW itself arrive before it has returned the
  // handle.
  if (window_ == nullptr) window_ = window;
  switch (message) {
    case WM_SIZE:
      resize_web_view();
      return 0;
    case WM_MOVE:
      // The web view can't see its parent move, and it needs the position to place things like
      // drop-down lists on the screen.
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      const double ratio = scale();
      const auto style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
      const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE));
      // The limits in the spec are logical client sizes, while the system wants outer sizes in
      // pixels: 400 by 300 at 1.5 is 600 by 450 plus the frame.
      const auto outer = [&](LogicalSize size) {
        RECT frame{0, 0, physical(size.width, ratio), physical(size.height, ratio)};
        AdjustWindowRectExForDpi(&frame, style, FALSE, ex_style, GetDpiForWindow(window_));
        return POINT{frame.right - frame.left, frame.bottom - frame.top};
      };
      if (spec_.min_size) limits->ptMinTrackSize = outer(*spec_.min_size);
      if (spec_.max_size) limits->ptMaxTrackSize = outer(*spec_.max_size);
      // Without a caption the system would maximise over the whole screen,
      // taskbar included: a maximised page window fills the work area.
      MONITORINFO monitor{};
      monitor.cbSize = sizeof(monitor);
      if (GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) {
        // The position counts from the monitor's own corner, not the desktop's. On a monitor
        // starting at x 1920 with a taskbar 48 high at its top, the result is (0, 48).
        limits->ptMaxPosition = POINT{monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top};
        limits->ptMaxSize = POINT{monitor.rcWork.right - monitor.rcWork.left, monitor.rcWork.bottom - monitor.rcWork.top};
      }
      return 0;
    }
    case WM_DPICHANGED: {
      set_icons(HIWORD(wparam));
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // Taking the suggested rectangle keeps the window's apparent size on the new monitor and its
      // place under the pointer during a drag.
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ERASEBKGND:
      if (background_) {
        RECT client{};
        GetClientRect(window_, &client);
        HBRUSH brush = CreateSolidBrush(RGB(background_->red, background_->green, background_->blue));
        FillRect(reinterpret_cast<HDC>(wparam), &client, brush);
        DeleteObject(brush);
        // Nonzero tells the system that the background is done. Without a colour the message goes
        // to the default procedure.
        return 1;
      }
      break;
    case WM_SETFOCUS:
      // The window has no input of its own, so the focus is passed on into the page.
      if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_ACTIVATE:
      // The high word tells whether the window is minimised, so only the low word may be compared.
      // The default procedure runs afterwards and sets the keyboard focus, which leads to
      // WM_SETFOCUS above.
      focused_ = LOWORD(wparam) != WA_INACTIVE;
      events_.focus_changed(spec_.label, focused_);
      break;
    case WM_CLOSE:
      // The default procedure would destroy the window, so it isn't called: the host decides, and
      // the window itself goes in destroy. The page isn't used after destroyed returns, since the
      // host may drop it there.
      if (events_.close_requested(spec_.label) == CloseDecision::close) events_.destroyed(spec_.label);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace velutrin::platform::windows

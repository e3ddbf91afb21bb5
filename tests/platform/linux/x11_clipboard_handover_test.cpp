// At quit the program's clipboard content goes to a clipboard manager: on a
// virtual display, a small manager of its own (another client, as a desktop's
// manager is) takes the copy through SAVE_TARGETS and MULTIPLE, and another
// program (Debian's xclip) pastes it after the program's clipboard is gone.
#include <gtest/gtest.h>
// After GoogleTest: Xlib defines None, Status and Bool as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#undef Status

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <mutex>
#include <thread>
#include <vector>

#include "common/utf.h"
#include "platform/linux/x11_clipboard.h"
#include "command_output.h"
#include "platform/png_codec.h"

namespace velutrin::platform::linux_x11 {
namespace {

using namespace std::chrono_literals;

std::string run(const std::string& command) { return test_support::command_output(command); }

// A clipboard manager as the freedesktop convention describes it: it owns
// CLIPBOARD_MANAGER; asked for SAVE_TARGETS, it fetches every target of the
// clipboard with one MULTIPLE request, answers, and then owns CLIPBOARD itself
// and serves what it kept. `answers` false: it takes the request and never
// replies.
class FakeClipboardManager {
 public:
  // Throws if no display opens after 20 attempts, with about 1.9 seconds of pauses between them.
  // Once the thread runs, the display connection belongs to it until the destructor has joined it;
  // the test thread reads results through save_requests() and kept().
  explicit FakeClipboardManager(bool answers = true) : answers_(answers) {
    for (int attempt = 0; attempt < 20 && display_ == nullptr; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(100ms);
      display_ = XOpenDisplay(nullptr);
    }
    if (display_ == nullptr) throw std::runtime_error("no X display for the clipboard manager");
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    // Needed for incremental transfers: each new part is announced by a PropertyNotify on this
    // window.
    XSelectInput(display_, window_, PropertyChangeMask);
    clipboard_ = atom("CLIPBOARD");
    manager_ = atom("CLIPBOARD_MANAGER");
    XSetSelectionOwner(display_, manager_, window_, CurrentTime);
    // The server has recorded the ownership when the constructor returns, so a clipboard made next
    // can find the manager.
    XSync(display_, False);
    // Started last, because loop() uses the display, window and atoms set above.
    thread_ = std::thread([this] { loop(); });
  }
  // The thread notices the flag within about 10 ms, the poll time in next_event(). It must be
  // joined before the window and connection go, as it uses both. Closing the connection also gives
  // up the selections owned here.
  ~FakeClipboardManager() {
    stopping_ = true;
    thread_.join();
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  [[nodiscard]] int save_requests() const { return save_requests_; }
  // Returns a copy taken under the lock, because the manager's thread may be filling the map.
  [[nodiscard]] std::map<std::string, std::string> kept() const {
    const std::lock_guard lock(mutex_);
    return kept_;
  }

 private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }
  std::string name(Atom value) {
    char* text = XGetAtomName(display_, value);
    std::string out = text ? text : "";
    if (text) XFree(text);
    return out;
  }

  // Waits for an event but wakes every 10 ms to look at stopping_. When stopping it returns a
  // zeroed event, whose type 0 matches none that the callers look for.
  XEvent next_event() {
    while (!stopping_) {
      // Xlib may already have read events into its own queue, where poll() on the socket would not
      // see them, so the queue is asked first.
      if (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        return event;
      }
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&fd, 1, 10);
    }
    return XEvent{};
  }

  // Reads a list of atoms and leaves the property in place. Xlib hands format 32 items over as
  // long, whatever the width of long. A missing property or another format gives an empty list.
  std::vector<long> read_longs(Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(display_, window_, property, 0, 4096, False, AnyPropertyType, &type, &format, &items,
                           &after, &data) == Success &&
        data && format == 32) {
      out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
    }
    if (data) XFree(data);
    return out;
  }

  // Reads and deletes the property; an INCR answer is followed to its end.
  std::string read_bytes(Atom property) {
    Atom type = None;
    std::string out = take_property(property, type);
    if (type != atom("INCR")) return out;
    // The first value of an INCR transfer is a size hint, not content. Deleting it, as
    // take_property() did, tells the owner to send the first part.
    out.clear();
    while (!stopping_) {
      XEvent event = next_event();
      // Deleting a property raises a PropertyNotify as well, with state PropertyDelete; it is
      // skipped here, as are other events that arrive during the transfer.
      if (event.type != PropertyNotify || event.xproperty.atom != property ||
          event.xproperty.state != PropertyNewValue) {
        continue;
      }
      const std::string part = take_property(property, type);
      // An empty part marks the end of the transfer.
      if (part.empty()) break;
      out += part;
    }
    return out;
  }

  // Reads and deletes in one request; in an INCR transfer the deletion asks for the next part. The
  // length is counted in 4-byte units, so up to 64 MiB are read, and the server deletes the
  // property only when nothing is left unread.
  std::string take_property(Atom property, Atom& type) {
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(display_, window_, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &items,
                           &after, &data) == Success &&
        data) {
      // `items` counts units of `format` bits: for format 8 that is the byte count itself.
      out.assign(reinterpret_cast<char*>(data), items * static_cast<unsigned long>(format / 8));
    }
    if (data) XFree(data);
    return out;
  }

  // Converts CLIPBOARD to `target` into `property` and waits for the answer.
  bool convert(Atom target, Atom property) {
    // The owner writes the data into the property of window_ and then sends SelectionNotify. A
    // property of None in that event means it refused. There is no time limit here; stopping_ ends
    // the wait.
    XConvertSelection(display_, clipboard_, target, property, window_, CurrentTime);
    XFlush(display_);
    while (!stopping_) {
      XEvent event = next_event();
      if (event.type == SelectionNotify && event.xselection.selection == clipboard_) {
        return event.xselection.property != None;
      }
    }
    return false;
  }

  // Runs on the manager's thread: asks for TARGETS, requests all the content with one MULTIPLE,
  // stores the parts, answers, and takes CLIPBOARD over. A refusal on the way is answered with
  // None and leaves the ownership as it was.
  void save(const XSelectionRequestEvent& request) {
    // Counted before the early return, so a test can see that a silent manager was asked.
    ++save_requests_;
    if (!answers_) return;
    const Atom list = atom("MANAGER_TARGETS");
    if (!convert(atom("TARGETS"), list)) return reply(request, None);
    std::vector<long> pairs;
    int n = 0;
    for (const long target : read_longs(list)) {
      const std::string target_name = name(static_cast<Atom>(target));
      // These three describe the selection or the request and are not content to keep.
      if (target_name == "TARGETS" || target_name == "TIMESTAMP" || target_name == "MULTIPLE") continue;
      // Each target gets a property of its own, so the parts cannot overwrite each other. A
      // clipboard with UTF8_STRING first gives the pairs UTF8_STRING, MANAGER_PART_0, then the
      // next target with MANAGER_PART_1.
      pairs.push_back(target);
      pairs.push_back(static_cast<long>(atom(("MANAGER_PART_" + std::to_string(n++)).c_str())));
    }
    const Atom multiple_property = atom("MANAGER_MULTIPLE");
    XChangeProperty(display_, window_, multiple_property, atom("ATOM_PAIR"), 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
    if (!convert(atom("MULTIPLE"), multiple_property)) return reply(request, None);
    // The list is read again because the owner puts None in place of the property for a target it
    // could not convert.
    const auto answered = read_longs(multiple_property);
    {
      const std::lock_guard lock(mutex_);
      // Steps over pairs; the bound i + 1 keeps an odd last item from being read as half a pair.
      for (std::size_t i = 0; i + 1 < answered.size(); i += 2) {
        if (answered[i + 1] == None) continue;
        // For a large part this runs the whole incremental transfer under the lock, so kept()
        // waits until the save is complete.
        kept_[name(static_cast<Atom>(answered[i]))] = read_bytes(static_cast<Atom>(answered[i + 1]));
      }
    }
    reply(request, request.property);
    // Comes after the fetching, since the program stops being the owner here and requests for the
    // content then go to serve().
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    XFlush(display_);
  }

  // Answers a selection request. The fields are copied from the request so that the requestor can
  // match the answer; a property of None means refusal.
  void reply(const XSelectionRequestEvent& request, Atom property) {
    XSelectionEvent event{};
    event.type = SelectionNotify;
    event.requestor = request.requestor;
    event.selection = request.selection;
    event.target = request.target;
    event.property = property;
    event.time = request.time;
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&event));
    XFlush(display_);
  }

  // Serves what it kept, once it owns CLIPBOARD.
  void serve(const XSelectionRequestEvent& request) {
    // Stays None, a refusal, unless one of the branches below writes the property. The data must
    // be in place before reply(), as the requestor reads it on the notification.
    Atom answered = None;
    const std::string target = name(request.target);
    const auto kept_now = kept();
    if (target == "TARGETS") {
      // TARGETS offers itself besides the kept formats, as a requestor expects to find it in the
      // list.
      std::vector<long> list{static_cast<long>(atom("TARGETS"))};
      for (const auto& [kept_target, bytes] : kept_now) list.push_back(static_cast<long>(atom(kept_target.c_str())));
      XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
      answered = request.property;
    } else if (const auto found = kept_now.find(target); found != kept_now.end()) {
      // The target doubles as the property's type, and the bytes go in one piece, without INCR.
      XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(found->second.data()),
                      static_cast<int>(found->second.size()));
      answered = request.property;
    }
    reply(request, answered);
  }

  // Handles one request at a time; save() reads events itself while it runs. Requests to the
  // manager selection for a target other than SAVE_TARGETS are refused, so their sender is not
  // left waiting.
  void loop() {
    while (!stopping_) {
      XEvent event = next_event();
      if (event.type != SelectionRequest) continue;
      const auto& request = event.xselectionrequest;
      if (request.selection == manager_ && name(request.target) == "SAVE_TARGETS") {
        save(request);
      } else if (request.selection == clipboard_) {
        serve(request);
      } else {
        reply(request, None);
      }
    }
  }

  bool answers_;
  Display* display_{nullptr};
  Window window_{0};
  Atom clipboard_{0};
  Atom manager_{0};
  mutable std::mutex mutex_;
  // Target name to its bytes, written by save() on the manager's thread and guarded by mutex_.
  std::map<std::string, std::string> kept_;
  std::atomic<int> save_requests_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Uses EXPECT because a function that returns a value cannot use ASSERT; on failure it returns
// null, and the caller asserts on that.
std::unique_ptr<X11Clipboard> make_clipboard() {
  auto created = X11Clipboard::create();
  EXPECT_TRUE(created) << (created ? "" : created.error());
  return created ? std::move(*created) : nullptr;
}

TEST(X11ClipboardHandOver, ACopiedTextOutlivesTheProgramWhenAManagerRuns) {
  FakeClipboardManager manager;
  {
    auto clipboard = make_clipboard();
    ASSERT_TRUE(clipboard);
    ASSERT_TRUE(clipboard->write_text(u"kept after quit, \u043f\u0440\u0438\u0432\u0435\u0442"));
    // The block ends right after this, which destroys the clipboard. What xclip reads below can
    // then come only from the manager.
    EXPECT_TRUE(clipboard->keep_content_after_exit(Millis(3000)));
  }
  EXPECT_EQ(manager.save_requests(), 1);
  // The same text in UTF-8: U+043F, for example, becomes the bytes D0 BF.
  EXPECT_EQ(manager.kept().at("UTF8_STRING"), "kept after quit, \xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
  EXPECT_EQ(run("xclip -selection clipboard -o -t UTF8_STRING"),
            "kept after quit, \xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
}

TEST(X11ClipboardHandOver, ACopiedImageOutlivesTheProgramToo) {
  FakeClipboardManager manager;
  RgbaImage image{3, 2, {}};
  // 3 × 2 pixels of 4 bytes make 24 values from 0 to 230. The alpha bytes differ too (30, 70, 110
  // and so on), so a loss of transparency would show in the comparison.
  for (std::uint8_t i = 0; i < 24; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 10));
  {
    auto clipboard = make_clipboard();
    ASSERT_TRUE(clipboard);
    ASSERT_TRUE(clipboard->write_image(image));
    ASSERT_TRUE(clipboard->keep_content_after_exit(Millis(3000)));
  }
  const auto png = manager.kept().at("image/png");
  EXPECT_EQ(decode_png(png).value(), image);
  EXPECT_EQ(decode_png(run("xclip -selection clipboard -o -t image/png")).value(), image);
}

TEST(X11ClipboardHandOver, ATextLargerThanOneTransferGoesInIncrements) {
  FakeClipboardManager manager;
  std::string large;
  while (large.size() < 300000) large += "a long text, ";
  {
    X11ClipboardLimits limits;
    // The text is built from 13-byte pieces and ends at 300001 bytes, well above these 65536, so
    // the manager has to go through the INCR branch of read_bytes().
    limits.incremental_above = 64 * 1024;
    auto created = X11Clipboard::create({}, limits);
    ASSERT_TRUE(created);
    ASSERT_TRUE((*created)->write_text(utf8_to_utf16(large)));
    ASSERT_TRUE((*created)->keep_content_after_exit(Millis(5000)));
  }
  EXPECT_EQ(manager.kept().at("UTF8_STRING"), large);
}

TEST(X11ClipboardHandOver, NothingToDoWithoutAManagerOrForAnotherProgramsContent) {
  {
    auto clipboard = make_clipboard();
    ASSERT_TRUE(clipboard);
    ASSERT_TRUE(clipboard->write_text(u"no manager"));
    // Without a manager the call must report success at once; a wait for the full 3000 ms would
    // break the limit of one second.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(clipboard->keep_content_after_exit(Millis(3000)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "nobody to wait for";
  }
  FakeClipboardManager manager;
  auto clipboard = make_clipboard();
  ASSERT_TRUE(clipboard);
  ASSERT_EQ(std::system("printf 'xclip owns it' | xclip -selection clipboard -i >/dev/null 2>&1"), 0);
  // Gives the clipboard time to learn that xclip has taken the selection from it.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(clipboard->keep_content_after_exit(Millis(3000)));
  EXPECT_EQ(manager.save_requests(), 0) << "only the program's own content is handed over";

  // A password the program put back (a correction restores the user's
  // clipboard) keeps its password manager's mark and is not handed over.
  ASSERT_TRUE(clipboard->restore({{{"UTF8_STRING", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}}}));
  // Again true: having nothing to hand over counts as success, and the unchanged request count
  // shows that the manager was not asked.
  EXPECT_TRUE(clipboard->keep_content_after_exit(Millis(3000)));
  EXPECT_EQ(manager.save_requests(), 0) << "a password is not given to a manager that keeps it";
}

TEST(X11ClipboardHandOver, AManagerThatNeverAnswersCostsOnlyTheTimeout) {
  FakeClipboardManager manager(/*answers=*/false);
  auto clipboard = make_clipboard();
  ASSERT_TRUE(clipboard);
  ASSERT_TRUE(clipboard->write_text(u"unanswered"));
  const auto start = std::chrono::steady_clock::now();
  // Here a manager exists and is asked, but no reply comes, so the result is a failure after about
  // 300 ms. The limit of 2 seconds leaves room for a slow machine.
  const auto handed = clipboard->keep_content_after_exit(Millis(300));
  EXPECT_FALSE(handed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(manager.save_requests(), 1);
}

}  // namespace
}  // namespace velutrin::platform::linux_x11

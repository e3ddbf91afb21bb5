#include "platform/linux/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
// Xlib names its int result type with a macro that hides our own Status.
#undef Status

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <limits>
#include <memory>
#include <deque>
#include <future>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "common/utf.h"
#include "platform/linux/x11_own_displays.h"
#include "platform/png_codec.h"

namespace velutrin::platform::linux_x11 {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

constexpr std::string_view kReadsCancelled = "The clipboard is not read any more: the program is quitting";

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string utf8_to_latin1(std::string_view text) {
  std::string out;
  for (const char32_t c : utf8_to_utf32(text)) out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
  return out;
}

// Targets a snapshot does not copy: they describe the selection rather than
// hold its content, or ask the owner to act.
constexpr std::string_view kMetaTargets[] = {"TARGETS",         "TIMESTAMP",        "MULTIPLE",
                                             "SAVE_TARGETS",    "DELETE",           "INSERT_PROPERTY",
                                             "INSERT_SELECTION", "_GTK_TEXT_BUFFER_CONTENTS"};

// The raster encodings a toolkit makes of one picture when asked (GTK and
// Qt write these, with their image plug-ins). Beside a PNG they hold the
// same pixels, so only the PNG is kept; a drawing program's own format or
// SVG holds what no bitmap does (objects, layers, text) and is kept, and so
// is a GIF, which no toolkit writes and may be the animation itself.
constexpr std::string_view kRasterEncodings[] = {
    "image/jpeg", "image/jpg", "image/pjpeg", "image/bmp", "image/x-bmp", "image/x-ms-bmp", "image/x-win-bitmap",
    "image/tiff", "image/webp", "image/avif", "image/heif", "image/heic", "image/jxl", "image/jp2",
    "image/x-icon", "image/x-ico", "image/vnd.microsoft.icon", "image/ico", "image/icon", "application/ico",
    "text/ico", "image/x-icns", "image/x-portable-anymap", "image/x-portable-bitmap", "image/x-portable-graymap",
    "image/x-portable-pixmap", "image/ppm", "image/pbm", "image/pgm", "image/xbm", "image/x-xbitmap", "image/xpm",
    "image/x-xpixmap", "image/x-tga", "image/x-targa", "image/qtif", "image/x-qtif", "image/vnd.wap.wbmp"};

// MIME types are compared without regard to case ("image/x-MS-bmp").
bool is_raster_encoding(std::string_view target) {
  std::string lower(target);
  std::ranges::transform(lower, lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return std::ranges::find(kRasterEncodings, lower) != std::end(kRasterEncodings);
}

}  // namespace

struct X11Clipboard::Service {
  struct Converted {
    Atom type{None};
    std::string bytes;
    std::vector<Atom> atoms;  // the items of a 32-bit ATOM property
  };
  struct OutgoingTransfer {
    Window requestor{None};
    Atom property{None};
    Atom type{None};
    std::string data;
    std::size_t offset{0};
    bool finished_data{false};
    SteadyTime last_step;
  };

  X11ClipboardLimits limits;
  Display* display{nullptr};
  Window window{None};
  int xfixes_event_base{0};
  int wake_pipe[2]{-1, -1};
  // Written once, at quit, and never drained: readable from then on, it
  // ends every wait of a read on another program (cancel_reads).
  int cancel_pipe[2]{-1, -1};
  std::atomic<bool> reads_cancelled{false};

  Atom clipboard{}, targets{}, timestamp{}, multiple{}, incr{}, utf8_string{}, text_plain_utf8{}, png{},
      transfer_property{}, timestamp_property{}, password_hint{}, atom_pair{}, clipboard_manager{}, save_targets{};
  unsigned abandoned_transfers{0};

  std::thread thread;
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  bool stopping{false};
  std::function<void()> listener;
  std::atomic<std::uint32_t> sequence{1};
  std::atomic<std::uint64_t> served{0};

  // What the program owns: target → data, served until another program
  // takes the selection.
  bool owning{false};
  Time owned_since{CurrentTime};
  std::vector<std::pair<Atom, std::string>> owned;
  std::vector<OutgoingTransfer> outgoing;

  Atom atom(const char* name) const { return XInternAtom(display, name, False); }
  std::string atom_name(Atom value) const {
    char* name = XGetAtomName(display, value);
    if (!name) return {};
    std::string text(name);
    XFree(name);
    return text;
  }

  // ---------------------------------------------------------------- thread

  template <class T>
  T call(std::function<T()> body) {
    if (std::this_thread::get_id() == thread.get_id()) return body();
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(body));
    auto result = task->get_future();
    {
      const std::lock_guard lock(mutex);
      tasks.emplace_back([task] { (*task)(); });
    }
    wake();
    return result.get();
  }

  void wake() const {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wake_pipe[1], &byte, 1);
  }

  void run() {
    for (;;) {
      std::deque<std::function<void()>> ready;
      {
        const std::lock_guard lock(mutex);
        if (stopping) return;
        ready.swap(tasks);
      }
      for (auto& task : ready) task();
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        handle_event(event);
      }
      drop_stale_transfers();
      pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
      const int timeout = outgoing.empty() ? -1 : static_cast<int>(limits.conversion_timeout.count());
      if (::poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN) != 0) {
        char drain[64];
        while (::read(wake_pipe[0], drain, sizeof drain) > 0) {
        }
      }
    }
  }

  // ---------------------------------------------------------------- events

  void handle_event(XEvent& event) {
    if (event.type == xfixes_event_base + XFixesSelectionNotify) {
      ++sequence;
      std::function<void()> notify;
      {
        const std::lock_guard lock(mutex);
        notify = listener;
      }
      if (notify) notify();
      return;
    }
    switch (event.type) {
      case SelectionRequest: serve(event.xselectionrequest); break;
      case SelectionClear:
        if (event.xselectionclear.window == window && event.xselectionclear.selection == clipboard) {
          owning = false;
          owned.clear();
        }
        break;
      case PropertyNotify:
        if (event.xproperty.state == PropertyDelete) continue_transfer(event.xproperty.window, event.xproperty.atom);
        break;
      default: break;
    }
  }

  // Waits for the next event that `matches`, serving everything else in
  // between, until the deadline. A read's wait (`read_wait`) also ends once
  // the reads were cancelled.
  template <class Matches>
  std::optional<XEvent> wait_for_event(Matches matches, SteadyTime deadline, bool read_wait = false) {
    for (;;) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (matches(event)) return event;
        handle_event(event);
      }
      if (read_wait && reads_cancelled.load()) return std::nullopt;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {cancel_pipe[0], POLLIN, 0}};
      ::poll(fds, read_wait ? 2 : 1, static_cast<int>(left.count()) + 1);
    }
  }

  SteadyTime deadline() const { return std::chrono::steady_clock::now() + limits.conversion_timeout; }

  // ---------------------------------------------------------------- owning

  // A server timestamp for XSetSelectionOwner: ICCCM asks for a real one,
  // not CurrentTime, so a late request for an older selection is refused.
  std::optional<Time> server_time() {
    XChangeProperty(display, window, timestamp_property, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    XFlush(display);
    const auto event = wait_for_event(
        [&](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == timestamp_property;
        },
        deadline());
    if (!event) return std::nullopt;
    return event->xproperty.time;
  }

  Status take_selection(std::vector<std::pair<Atom, std::string>> content) {
    const auto time = server_time();
    if (!time) return fail("The X server did not answer");
    if (content.empty()) {
      // An empty snapshot: the clipboard holds nothing, as after the user's
      // program exited.
      XSetSelectionOwner(display, clipboard, None, *time);
      owning = false;
      owned.clear();
      XFlush(display);
      return ok();
    }
    XSetSelectionOwner(display, clipboard, window, *time);
    if (XGetSelectionOwner(display, clipboard) != window) return fail("The clipboard could not be taken over");
    owning = true;
    owned_since = *time;
    owned = std::move(content);
    served = 0;
    XFlush(display);
    return ok();
  }

  const std::string* owned_data(Atom target) const {
    for (const auto& [owned_target, data] : owned) {
      if (owned_target == target) return &data;
    }
    return nullptr;
  }

  void serve(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    // Clients older than ICCCM 2 leave the property out.
    const Atom property = request.property == None ? request.target : request.property;
    const bool ours = owning && request.selection == clipboard &&
                      (request.time == CurrentTime || request.time >= owned_since);
    if (ours && request.target == multiple && request.property != None) {
      if (serve_multiple(request.requestor, property)) reply.property = property;
    } else if (ours && write_target(request.requestor, property, request.target)) {
      reply.property = property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
  }

  // Puts the content of `target` into the requestor's property; false for a
  // target the program does not hold.
  bool write_target(Window requestor, Atom property, Atom target) {
    if (target == targets) {
      std::vector<long> list{static_cast<long>(targets), static_cast<long>(timestamp), static_cast<long>(multiple)};
      for (const auto& entry : owned) list.push_back(static_cast<long>(entry.first));
      XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
      return true;
    }
    if (target == timestamp) {
      long value = static_cast<long>(owned_since);
      XChangeProperty(display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&value), 1);
      return true;
    }
    const std::string* data = owned_data(target);
    if (!data) return false;
    if (data->size() > limits.incremental_above) {
      XSelectInput(display, requestor, PropertyChangeMask);
      long size = static_cast<long>(data->size());
      XChangeProperty(display, requestor, property, incr, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&size), 1);
      outgoing.push_back({requestor, property, target, *data, 0, false, std::chrono::steady_clock::now()});
    } else {
      XChangeProperty(display, requestor, property, target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
      ++served;
    }
    return true;
  }

  // MULTIPLE: the requestor's property lists (target, property) pairs, and
  // each is converted on its own; a pair the program cannot serve gets None
  // as its property. Clipboard managers fetch everything this way at once.
  bool serve_multiple(Window requestor, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, requestor, property, 0, 4096, False, AnyPropertyType, &type, &format, &items,
                           &after, &data) != Success) {
      return false;
    }
    std::vector<long> pairs;
    if (data && format == 32) {
      const auto* longs = reinterpret_cast<const long*>(data);
      pairs.assign(longs, longs + (items / 2) * 2);
    }
    if (data) XFree(data);
    if (pairs.empty()) return false;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
      const auto target = static_cast<Atom>(pairs[i]);
      const auto target_property = static_cast<Atom>(pairs[i + 1]);
      if (target == multiple || target_property == None || !write_target(requestor, target_property, target)) {
        pairs[i + 1] = None;
      }
    }
    XChangeProperty(display, requestor, property, atom_pair, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
    return true;
  }

  // At quit: the content lives in this process, so a clipboard manager (the
  // owner of CLIPBOARD_MANAGER) is asked to take a copy of every target
  // (SAVE_TARGETS). The requests it makes meanwhile are served as usual.
  Status hand_over_to_manager(Millis timeout) {
    if (!owning) return ok();
    // A password put back after a correction stays a password: content its
    // source marked secret is not handed to a manager that would keep it.
    if (const std::string* hint = owned_data(password_hint); hint && *hint == "secret") return ok();
    if (XGetSelectionOwner(display, clipboard_manager) == None) return ok();  // nobody keeps copies
    std::vector<long> saved;
    for (const auto& entry : owned) saved.push_back(static_cast<long>(entry.first));
    XChangeProperty(display, window, transfer_property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(saved.data()), static_cast<int>(saved.size()));
    XConvertSelection(display, clipboard_manager, save_targets, transfer_property, window, owned_since);
    XFlush(display);
    const auto notified = wait_for_event(
        [&](const XEvent& e) {
          return e.type == SelectionNotify && e.xselection.requestor == window &&
                 e.xselection.selection == clipboard_manager;
        },
        std::chrono::steady_clock::now() + timeout);
    XDeleteProperty(display, window, transfer_property);
    if (!notified) return fail("The clipboard manager did not take the clipboard in time");
    if (notified->xselection.property == None) return fail("The clipboard manager refused the clipboard");
    return ok();
  }

  // The requestor deleted the property: it has taken the last increment.
  void continue_transfer(Window requestor, Atom property) {
    const auto found = std::ranges::find_if(outgoing, [&](const OutgoingTransfer& transfer) {
      return transfer.requestor == requestor && transfer.property == property;
    });
    if (found == outgoing.end()) return;
    OutgoingTransfer& transfer = *found;
    transfer.last_step = std::chrono::steady_clock::now();
    if (transfer.finished_data) {
      ++served;
      outgoing.erase(found);
      stop_watching_if_done(requestor);
      return;
    }
    const std::size_t chunk = std::min(limits.incremental_above, transfer.data.size() - transfer.offset);
    XChangeProperty(display, requestor, property, transfer.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(transfer.data.data() + transfer.offset),
                    static_cast<int>(chunk));
    transfer.offset += chunk;
    // The zero-length increment that ends the transfer is itself a step.
    if (chunk == 0) transfer.finished_data = true;
    XFlush(display);
  }

  // A requestor may take several targets in increments at once (MULTIPLE
  // does): its window is watched until the last of them is done.
  void stop_watching_if_done(Window requestor) {
    const bool more = std::ranges::any_of(outgoing, [&](const OutgoingTransfer& t) { return t.requestor == requestor; });
    if (!more) XSelectInput(display, requestor, NoEventMask);
  }

  void drop_stale_transfers() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<Window> dropped;
    std::erase_if(outgoing, [&](const OutgoingTransfer& transfer) {
      const bool stale = now - transfer.last_step > limits.conversion_timeout * 5;
      if (stale) dropped.push_back(transfer.requestor);
      return stale;
    });
    for (const Window requestor : dropped) stop_watching_if_done(requestor);
  }

  // ---------------------------------------------------------------- reading

  // The property's content, read in pieces up to the byte cap and then
  // deleted; 32-bit items arrive as longs and are narrowed. A property over
  // the cap is deleted unread: one request for the whole would have the
  // library hold all of it, however large the owner made it.
  Result<Converted> read_property(Atom property, bool& incremental, std::size_t max_bytes) {
    constexpr long kPieceUnits = 1L << 20;  // 4 MiB a request, in 32-bit units
    Converted converted;
    incremental = false;
    std::size_t offset_bytes = 0;
    for (;;) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, window, property, static_cast<long>(offset_bytes / 4), kPieceUnits, False,
                             AnyPropertyType, &type, &format, &items, &after, &data) != Success) {
        return fail("The clipboard data could not be read");
      }
      const std::unique_ptr<unsigned char, int (*)(void*)> data_owner(data, XFree);
      converted.type = type;
      incremental = type == incr;
      const std::size_t piece_bytes = format == 0 ? 0 : items * static_cast<std::size_t>(format / 8);
      if (after > max_bytes || piece_bytes > max_bytes - after ||
          converted.bytes.size() > max_bytes - piece_bytes - after) {
        XDeleteProperty(display, window, property);
        return fail(std::string(clipboard_content_too_large));
      }
      if (data != nullptr && format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < items; ++i) {
          converted.atoms.push_back(longs[i]);
          const auto value = static_cast<std::uint32_t>(longs[i]);
          converted.bytes.append(reinterpret_cast<const char*>(&value), 4);
        }
      } else if (data != nullptr) {
        converted.bytes.append(reinterpret_cast<const char*>(data), piece_bytes);
      }
      offset_bytes += piece_bytes;
      if (after == 0 || piece_bytes == 0) break;
    }
    // Deleting it tells an owner sending in increments to send the next.
    XDeleteProperty(display, window, property);
    return converted;
  }

  // Asks the owner to convert the selection to `target`. Nothing when there
  // is no owner or it refuses the target. Reads for the history are bounded;
  // a snapshot, which gives the user's clipboard back, takes it whole.
  //
  // The list of targets is answered at once by any owner that is running,
  // so it must come within a step's time. Content may be made only when
  // asked (a toolkit encodes a copied photo's PNG then, a second or more
  // for a phone's picture), so an owner that answered its list is given as
  // long as a whole transfer may take: asking again would only make it
  // start over.
  Result<std::optional<Converted>> convert(Atom target, std::optional<std::size_t> max_bytes = std::nullopt) {
    const std::size_t bound = max_bytes.value_or(limits.max_transfer_bytes);
    if (reads_cancelled.load()) return fail(std::string(kReadsCancelled));
    const Window owner = XGetSelectionOwner(display, clipboard);
    if (owner == None) return std::optional<Converted>();
    if (owner == window && owning) return own_conversion(target, bound);
    const SteadyTime whole_deadline = std::chrono::steady_clock::now() + limits.transfer_timeout;
    XDeleteProperty(display, window, transfer_property);
    XConvertSelection(display, clipboard, target, transfer_property, window, CurrentTime);
    XFlush(display);
    // The answer to this request: a late one to an earlier request for
    // another target is not taken for it.
    const auto notified = wait_for_event(
        [&](const XEvent& e) {
          return e.type == SelectionNotify && e.xselection.requestor == window &&
                 e.xselection.selection == clipboard && e.xselection.target == target;
        },
        target == targets ? deadline() : whole_deadline, true);
    if (!notified && reads_cancelled.load()) return fail(std::string(kReadsCancelled));
    if (!notified) {
      abandon_transfer_property();
      if (target == targets) return fail("The program that owns the clipboard did not answer");
      return fail(std::string(clipboard_content_not_sent));
    }
    if (notified->xselection.property == None) return std::optional<Converted>();
    bool incremental = false;
    auto converted = read_property(transfer_property, incremental, bound);
    if (!converted) return fail(std::move(converted.error()));
    if (!incremental) return std::optional<Converted>(std::move(*converted));
    return read_increments(bound, whole_deadline);
  }

  // The owner of a request given up on may still answer it, and send its
  // increments, into the property it was named: later requests name
  // another, so what arrives for them is theirs alone.
  void abandon_transfer_property() {
    abandoned_transfers = (abandoned_transfers + 1) % 16;
    transfer_property = atom(("VELUTRIN_CLIPBOARD_" + std::to_string(abandoned_transfers)).c_str());
  }

  // The steps of an incremental transfer: each must come within a
  // conversion time-out, and the whole within the transfer time-out, so an
  // owner that answers just in time for ever still ends the read.
  Result<std::optional<Converted>> read_increments(std::size_t max_bytes, SteadyTime whole_deadline) {
    Converted whole;
    for (;;) {
      const auto step = wait_for_event(
          [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == transfer_property &&
                   e.xproperty.state == PropertyNewValue;
          },
          std::min(deadline(), whole_deadline), true);
      if (!step) {
        XDeleteProperty(display, window, transfer_property);
        if (reads_cancelled.load()) return fail(std::string(kReadsCancelled));
        abandon_transfer_property();
        return fail(std::chrono::steady_clock::now() >= whole_deadline
                        ? "The program that owns the clipboard took too long to send"
                        : "The program that owns the clipboard stopped sending");
      }
      bool incremental = false;
      auto part = read_property(transfer_property, incremental, max_bytes);
      if (!part) return fail(std::move(part.error()));
      if (part->bytes.empty()) return std::optional<Converted>(std::move(whole));
      whole.type = part->type;
      if (part->bytes.size() > max_bytes - whole.bytes.size()) {
        XDeleteProperty(display, window, transfer_property);
        return fail(std::string(clipboard_content_too_large));
      }
      whole.bytes += part->bytes;
    }
  }

  // The program's own content is read as another owner's would be, within
  // the same bound.
  Result<std::optional<Converted>> own_conversion(Atom target, std::size_t max_bytes) {
    Converted converted;
    if (target == targets) {
      converted.type = XA_ATOM;
      converted.atoms = {targets, timestamp};
      for (const auto& entry : owned) converted.atoms.push_back(entry.first);
      return std::optional<Converted>(std::move(converted));
    }
    const std::string* data = owned_data(target);
    if (!data) return std::optional<Converted>();
    if (data->size() > max_bytes) return fail(std::string(clipboard_content_too_large));
    converted.type = target;
    converted.bytes = *data;
    return std::optional<Converted>(std::move(converted));
  }

  Result<std::vector<Atom>> offered_targets() {
    auto list = convert(targets);
    if (!list) return std::unexpected(list.error());
    if (!*list) return std::vector<Atom>();
    return std::move((*list)->atoms);
  }

  Result<std::optional<std::u16string>> read_text() {
    auto offered = offered_targets();
    if (!offered) return std::unexpected(offered.error());
    const auto has = [&](Atom target) { return std::ranges::find(*offered, target) != offered->end(); };
    for (const Atom target : {utf8_string, text_plain_utf8, static_cast<Atom>(XA_STRING)}) {
      if (!has(target)) continue;
      auto data = convert(target);
      if (!data) return std::unexpected(data.error());
      if (!*data) continue;
      const std::string utf8 = target == XA_STRING ? latin1_to_utf8((*data)->bytes) : std::move((*data)->bytes);
      return std::optional<std::u16string>(utf8_to_utf16(utf8));
    }
    return std::optional<std::u16string>();
  }

  Result<ClipboardImage> read_image() {
    auto offered = offered_targets();
    if (!offered) return std::unexpected(offered.error());
    if (std::ranges::find(*offered, png) == offered->end()) return ClipboardImage{};
    auto data = convert(png);
    if (!data) return std::unexpected(data.error());
    if (!*data) return ClipboardImage{};
    auto image = decode_png((*data)->bytes);
    if (!image) return ClipboardImage{.image = std::nullopt, .refused = std::move(image.error())};
    return ClipboardImage{.image = std::move(*image), .refused = {}};
  }

  Result<bool> marked_secret() {
    auto offered = offered_targets();
    if (!offered) return std::unexpected(offered.error());
    if (std::ranges::find(*offered, password_hint) == offered->end()) return false;
    auto hint = convert(password_hint);
    if (!hint) return std::unexpected(hint.error());
    return *hint && (*hint)->bytes == "secret";
  }

  Result<ClipboardSnapshot> snapshot() {
    auto offered = offered_targets();
    if (!offered) return std::unexpected(offered.error());
    ClipboardSnapshot taken;
    const bool offers_png = std::ranges::find(*offered, png) != offered->end();
    for (const Atom target : *offered) {
      const std::string name = atom_name(target);
      if (name.empty() || std::ranges::find(kMetaTargets, name) != std::end(kMetaTargets)) continue;
      // Toolkits offer a picture in every raster format they can write and
      // make each from the same picture when asked: the PNG keeps it whole,
      // and converting a photo to all of them would take seconds and
      // hundreds of megabytes.
      if (offers_png && is_raster_encoding(name)) continue;
      if (std::ranges::any_of(taken.formats, [&](const ClipboardFormatData& f) { return f.format == name; })) continue;
      // A target the owner refuses holds nothing to keep; one it fails to
      // deliver would be lost by a restore, so the snapshot fails and the
      // caller leaves the user's clipboard alone.
      auto data = convert(target, std::numeric_limits<std::size_t>::max());
      if (!data) return fail(data.error() + " (" + name + ")");
      if (!*data) continue;
      taken.formats.push_back({name, std::move((*data)->bytes)});
    }
    return taken;
  }

  Status restore(const ClipboardSnapshot& snapshot) {
    std::vector<std::pair<Atom, std::string>> content;
    for (const auto& format : snapshot.formats) content.emplace_back(atom(format.format.c_str()), format.bytes);
    return take_selection(std::move(content));
  }

  Status write_text(std::u16string_view text) {
    const std::string utf8 = utf16_to_utf8(text);
    return take_selection({{utf8_string, utf8}, {text_plain_utf8, utf8}, {XA_STRING, utf8_to_latin1(utf8)}});
  }
};

Result<std::unique_ptr<X11Clipboard>> X11Clipboard::create(const std::string& display_name,
                                                          X11ClipboardLimits limits) {
  auto service = std::make_unique<Service>();
  service->limits = limits;
  Display* display = open_own_display(display_name);
  if (!display) return fail("The X display could not be opened");
  service->display = display;
  int error_base = 0;
  if (!XFixesQueryExtension(display, &service->xfixes_event_base, &error_base)) {
    close_own_display(display);
    return fail("The X server has no XFixes extension");
  }
  if (::pipe2(service->wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    close_own_display(display);
    return fail("The clipboard service could not be started");
  }
  if (::pipe2(service->cancel_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(service->wake_pipe[0]);
    ::close(service->wake_pipe[1]);
    close_own_display(display);
    return fail("The clipboard service could not be started");
  }
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  service->window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                                  CopyFromParent, CWEventMask, &attributes);
  Service& s = *service;
  s.clipboard = s.atom("CLIPBOARD");
  s.targets = s.atom("TARGETS");
  s.timestamp = s.atom("TIMESTAMP");
  s.multiple = s.atom("MULTIPLE");
  s.incr = s.atom("INCR");
  s.utf8_string = s.atom("UTF8_STRING");
  s.text_plain_utf8 = s.atom("text/plain;charset=utf-8");
  s.png = s.atom("image/png");
  s.transfer_property = s.atom("VELUTRIN_CLIPBOARD");
  s.timestamp_property = s.atom("VELUTRIN_TIMESTAMP");
  s.password_hint = s.atom("x-kde-passwordManagerHint");
  s.atom_pair = s.atom("ATOM_PAIR");
  s.clipboard_manager = s.atom("CLIPBOARD_MANAGER");
  s.save_targets = s.atom("SAVE_TARGETS");
  XFixesSelectSelectionInput(display, s.window, s.clipboard,
                             XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  XFlush(display);
  Service* raw = service.get();
  service->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<X11Clipboard>(new X11Clipboard(std::move(service)));
}

X11Clipboard::X11Clipboard(std::unique_ptr<Service> service) : service_(std::move(service)) {}

X11Clipboard::~X11Clipboard() {
  {
    const std::lock_guard lock(service_->mutex);
    service_->stopping = true;
  }
  service_->wake();
  service_->thread.join();
  XDestroyWindow(service_->display, service_->window);
  close_own_display(service_->display);
  ::close(service_->wake_pipe[0]);
  ::close(service_->wake_pipe[1]);
  ::close(service_->cancel_pipe[0]);
  ::close(service_->cancel_pipe[1]);
}

void X11Clipboard::cancel_reads() {
  if (service_->reads_cancelled.exchange(true)) return;
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(service_->cancel_pipe[1], &byte, 1);
}

std::uint32_t X11Clipboard::sequence_number() { return service_->sequence.load(); }

std::uint64_t X11Clipboard::served_requests() { return service_->served.load(); }

Result<std::optional<std::u16string>> X11Clipboard::read_text() {
  return service_->call<Result<std::optional<std::u16string>>>([this] { return service_->read_text(); });
}

Result<ClipboardImage> X11Clipboard::read_image() {
  return service_->call<Result<ClipboardImage>>([this] { return service_->read_image(); });
}

Result<bool> X11Clipboard::marked_secret() {
  return service_->call<Result<bool>>([this] { return service_->marked_secret(); });
}

Status X11Clipboard::write_text(std::u16string_view text) {
  return service_->call<Status>([this, text] { return service_->write_text(text); });
}

Status X11Clipboard::write_image(const RgbaImage& image) {
  auto encoded = encode_png(image);
  if (!encoded) return std::unexpected(encoded.error());
  return service_->call<Status>(
      [this, &encoded] { return service_->take_selection({{service_->png, std::move(*encoded)}}); });
}

Result<ClipboardSnapshot> X11Clipboard::snapshot() {
  return service_->call<Result<ClipboardSnapshot>>([this]() -> Result<ClipboardSnapshot> {
    try {
      return service_->snapshot();
    } catch (const std::bad_alloc&) {
      return fail("There is not enough memory to keep a copy of the clipboard");
    }
  });
}

Status X11Clipboard::restore(const ClipboardSnapshot& snapshot) {
  return service_->call<Status>([this, &snapshot] { return service_->restore(snapshot); });
}

Status X11Clipboard::keep_content_after_exit(Millis timeout) {
  return service_->call<Status>([this, timeout] { return service_->hand_over_to_manager(timeout); });
}

Status X11Clipboard::set_change_listener(std::function<void()> on_change) {
  const std::lock_guard lock(service_->mutex);
  service_->listener = std::move(on_change);
  return ok();
}

}  // namespace velutrin::platform::linux_x11

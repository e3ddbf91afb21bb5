#include "clipboard_manager/capture_worker.h"

#include "clipboard_manager/content_id.h"
#include "common/log.h"
#include "common/utf.h"
#include "platform/png_codec.h"

namespace velutrin::clipboard_manager {

ClipboardCapture::ClipboardCapture(ClipboardGate& gate, platform::Clipboard& clipboard, ClipboardHistoryStore& store,
                                   Spawner& spawner, Sleeper& sleeper)
    : gate_(gate),
      clipboard_(clipboard),
      store_(store),
      spawner_(spawner),
      sleeper_(sleeper),
      wake_(sleeper.make_wake_signal()) {}

ClipboardCapture::~ClipboardCapture() { stop(); }

Status ClipboardCapture::start() {
  stopping_ = false;
  auto worker = spawner_.spawn({.name = "clipboard-capture"}, [this] { worker_loop(); });
  if (!worker) return std::unexpected(worker.error());
  worker_ = std::move(*worker);
  return clipboard_.set_change_listener([this] { request_pass(); });
}

void ClipboardCapture::stop() {
  if (!worker_.joinable()) return;
  static_cast<void>(clipboard_.set_change_listener({}));
  stopping_ = true;
  wake_->notify();
  worker_.join();
}

void ClipboardCapture::request_pass() { wake_->notify(); }

void ClipboardCapture::worker_loop() {
  Millis wait = kStartupPassDelay;
  while (!stopping_) {
    wake_->wait_for(wait);
    if (stopping_) return;
    run_pass();
    wait = kClipboardPollInterval;
  }
}

void ClipboardCapture::run_pass() {
  const auto lock = gate_.lock_operation();
  // An unchanged clipboard whose content was already judged for good is not
  // read again: the poll would otherwise decode a screenshot every 600 ms.
  const std::uint32_t sequence = clipboard_.sequence_number();
  if (settled_sequence_ && *settled_sequence_ == sequence) return;
  if (judge_current_content()) settled_sequence_ = sequence;
}

namespace {

// A content past the history's bound is refused the same way however often
// it is read, and one its owner did not send within the whole transfer's
// time would only be made again from the start (a toolkit encodes a photo
// at every request): judged for good, and told once, not read again every
// pass until the clipboard changes.
bool refused_for_good(const std::string& error, std::string_view what) {
  if (error != platform::clipboard_content_too_large && error != platform::clipboard_content_not_sent) {
    return false;  // held by another program, or no answer at all: read again
  }
  log_line(std::string(what) + " on the clipboard is not kept: " + error);
  return true;
}

}  // namespace

bool ClipboardCapture::judge_current_content() {
  const auto text = clipboard_.read_text();
  if (!text) return refused_for_good(text.error(), "the text");
  if (*text) {
    // Off or inside the deadline the text is not noted, so a later pass
    // (history on, deadline passed) still records it.
    if (!history_enabled_ || gate_.capture_suppressed()) return false;
    const auto secret = clipboard_.marked_secret();
    if (!secret) return false;
    if (*secret) return true;
    std::string utf8 = utf16_to_utf8(**text);
    if (auto cleaned = clean_clipboard_url(utf8, url_cleanup_.load())) {
      // Written back under the lock, so nobody changes the clipboard in
      // between, and without raising the deadline: the pass this write wakes
      // finds the cleaned text already noted. A failed write still records
      // the cleaned text, which is what the user meant to keep.
      static_cast<void>(clipboard_.write_text(utf8_to_utf16(*cleaned)));
      utf8 = std::move(*cleaned);
    }
    if (store_.note_content_id(clipboard_content_id("T:", utf8))) store_.add_text(utf8);
    return true;
  }
  const auto read = clipboard_.read_image();
  if (!read) return refused_for_good(read.error(), "the image");
  const auto& image = read->image;
  // No image, or one that cannot be used: the same content is refused the
  // same way, so it is not read and decoded again until the clipboard changes.
  if (!image) {
    if (!read->refused.empty()) log_line("the image on the clipboard is not kept: " + read->refused);
    return true;
  }
  const auto& pixels = image->pixels;
  const std::string_view bytes(reinterpret_cast<const char*>(pixels.data()), pixels.size());
  if (!store_.note_content_id(clipboard_content_id("I:", bytes))) return true;
  if (!history_enabled_ || gate_.capture_suppressed()) return true;
  const auto secret = clipboard_.marked_secret();
  if (!secret || *secret) return true;
  store_.add_image(*image);
  return true;
}

}  // namespace velutrin::clipboard_manager

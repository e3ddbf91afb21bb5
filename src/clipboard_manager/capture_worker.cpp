#include "clipboard_manager/capture_worker.h"

#include "clipboard_manager/content_id.h"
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
  const auto text = clipboard_.read_text();
  if (!text) return;  // busy or unanswered: the next pass reads again
  if (*text) {
    if (!history_enabled_ || gate_.capture_suppressed()) return;
    const auto secret = clipboard_.marked_secret();
    if (!secret || *secret) return;
    const std::string utf8 = utf16_to_utf8(**text);
    if (store_.note_content_id(clipboard_content_id("T:", utf8))) store_.add_text(utf8);
    return;
  }
  const auto image = clipboard_.read_image();
  if (!image || !*image) return;
  const auto& pixels = (*image)->pixels;
  const std::string_view bytes(reinterpret_cast<const char*>(pixels.data()), pixels.size());
  if (!store_.note_content_id(clipboard_content_id("I:", bytes))) return;
  if (!history_enabled_ || gate_.capture_suppressed()) return;
  const auto secret = clipboard_.marked_secret();
  if (!secret || *secret) return;
  store_.add_image(**image);
}

}  // namespace velutrin::clipboard_manager

#include "page_call_host.h"

#include <atomic>
#include <cstdio>

namespace velutrin::testing {

namespace {

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  while (true) {
    const std::size_t end = text.find(separator);
    parts.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

// The answer of one call, written as "<kind> reply <command> <ms> ok|error
// <text>", and handed on to the page's own reply when the call came from a
// page.
class ReportingSink final : public platform::Reply::Sink {
 public:
  ReportingSink(std::string kind, std::string command, std::shared_ptr<ReportLines> report,
                platform::Reply page_reply = {})
      : kind_(std::move(kind)),
        command_(std::move(command)),
        report_(std::move(report)),
        page_reply_(std::move(page_reply)),
        sent_(std::chrono::steady_clock::now()) {}
  void json(std::string json_text) override {
    write("ok", json_text);
    page_reply_.resolve_json(std::move(json_text));
  }
  void bytes(std::vector<std::uint8_t> data) override {
    write("ok", std::to_string(data.size()) + " bytes");
    page_reply_.resolve_bytes(std::move(data));
  }
  void error(std::string text) override {
    write("error", text);
    // A call nobody answered (no such command, or dropped at quit) is left
    // to the page's own reply, which the host answers as it always does.
    if (text != platform::Reply::unanswered_text) page_reply_.reject(std::move(text));
  }

 private:
  void write(std::string_view outcome, std::string_view text) {
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent_).count();
    std::string line = kind_ + " reply " + command_ + " " + std::to_string(waited) + " " + std::string(outcome) + " ";
    line += text.substr(0, 200);
    for (char& c : line) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    report_->write(line);
  }

  std::string kind_;
  std::string command_;
  std::shared_ptr<ReportLines> report_;
  platform::Reply page_reply_;
  std::chrono::steady_clock::time_point sent_;
};

}  // namespace

Result<std::vector<ScriptedPageCall>> parse_page_calls(std::string_view text) {
  std::vector<ScriptedPageCall> calls;
  for (const auto& line : split(text, '\n')) {
    if (line.empty()) continue;
    const auto fields = split(line, '\t');
    if (fields.size() < 3 || fields.size() > 4) return fail("a page call line needs 3 or 4 fields: " + line);
    ScriptedPageCall call{fields[0], fields[1], fields[2], {}};
    if (fields.size() == 4 && !fields[3].empty()) call.channel_keys = split(fields[3], ',');
    calls.push_back(std::move(call));
  }
  return calls;
}

void ReportLines::write(const std::string& line) {
  const std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

PageCallHost::PageCallHost(std::unique_ptr<platform::Host> system_host, std::vector<ScriptedPageCall> calls,
                           std::shared_ptr<ReportLines> report)
    : inner_(std::move(system_host)), calls_(std::move(calls)), report_(std::move(report)) {}

Result<int> PageCallHost::run(std::function<Status()> setup) {
  return inner_->run([this, setup = std::move(setup)]() -> Status {
    auto status = setup ? setup() : ok();
    if (status) send_calls();
    return status;
  });
}

void PageCallHost::exit(int code) {
  report_->write("host exit " + std::to_string(code));
  inner_->exit(code);
}

Status PageCallHost::show(std::string_view label) {
  auto shown = inner_->show(label);
  if (shown) report_->write("window shown " + std::string(label));
  return shown;
}

void PageCallHost::set_invoke_handler(platform::InvokeHandler handler) {
  handler_ = handler;
  // The pages' own calls are reported as "window reply ..." lines too.
  inner_->set_invoke_handler([handler = std::move(handler), report = report_](platform::Invoke call) {
    const std::string command = call.command;
    report->write("window call " + call.window_label + " " + command);
    call.reply = platform::Reply(std::make_shared<ReportingSink>("window", command, report, std::move(call.reply)));
    return handler(std::move(call));
  });
}

void PageCallHost::send_calls() {
  report_->write("set-up done");
  for (const auto& scripted : calls_) {
    platform::Invoke call;
    call.command = scripted.command;
    call.args_json = scripted.args_json;
    call.window_label = scripted.window_label;
    call.reply = platform::Reply(std::make_shared<ReportingSink>("page", scripted.command, report_));
    for (const auto& key : scripted.channel_keys) {
      auto reported = std::make_shared<std::atomic<bool>>(false);
      call.channels[key] = platform::Channel([report = report_, command = scripted.command, reported](std::string) {
        if (!reported->exchange(true)) report->write("page progress " + command);
      });
    }
    const bool taken = handler_ && handler_(std::move(call));
    report_->write("page call " + scripted.command + (taken ? " sent" : " not taken"));
  }
  report_->write("page calls sent");
}

}  // namespace velutrin::testing

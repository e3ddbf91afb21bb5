// A one-shot TCP listener on the IPv4 loopback address for the sign-in
// callback: bound to 127.0.0.1 only (never to every interface), on a port the
// system chooses. Every wait has a deadline, a peer that has gone away is an
// error and never a signal, and sockets close with their owners.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/result.h"
#include "common/spawner.h"

namespace velutrin::platform {

class LoopbackConnection {
 public:
  virtual ~LoopbackConnection() = default;
  // What arrived, at most `max_bytes`, after waiting at most `timeout`: the
  // bytes ("" at the end of the stream), nothing when the time ran out, or
  // the system's error text.
  [[nodiscard]] virtual Result<std::optional<std::string>> read_some(std::size_t max_bytes, Millis timeout) = 0;
  // Writes all of `bytes`, or the system's error text.
  [[nodiscard]] virtual Status write_all(std::string_view bytes) = 0;
  // From any thread: a read in progress ends at once, and every later one,
  // with kLoopbackWaitCancelled (the quit uses this).
  virtual void cancel() = 0;
};

class LoopbackListener {
 public:
  virtual ~LoopbackListener() = default;
  [[nodiscard]] virtual std::uint16_t port() const = 0;
  // From any thread: a connection waiter's wait on this listener ends at
  // once, and every later one too, with kLoopbackWaitCancelled (the quit
  // uses this). Connections are taken through a ConnectionWaiter.
  virtual void cancel() = 0;
};

inline constexpr std::string_view kLoopbackWaitCancelled = "the wait was cancelled";

struct LoopbackListenError {
  enum class Step { listen, read_port };
  Step step{Step::listen};
  std::string text;  // the system's error text
};

// Binds 127.0.0.1:0 and listens.
[[nodiscard]] std::expected<std::unique_ptr<LoopbackListener>, LoopbackListenError> listen_on_loopback();

// Waits for connections on any number of listeners with one thread of its
// own, so a wait of minutes for the browser holds no worker. Each wait ends
// once: with a connection, with nothing when its time ran out, with
// kLoopbackWaitCancelled when its listener was cancelled or the waiter
// stopped, or with the system's error text. `arrived` runs on the waiter's
// thread: it must hand anything long to a worker.
class ConnectionWaiter {
 public:
  using Accepted = Result<std::optional<std::unique_ptr<LoopbackConnection>>>;
  using Arrival = std::function<void(Accepted accepted)>;
  virtual ~ConnectionWaiter() = default;
  // `listener` comes from listen_on_loopback(); its owner keeps it open
  // until `arrived` has run. After stop(), `arrived` runs at once, on the
  // calling thread, with kLoopbackWaitCancelled.
  virtual void wait_for_connection(LoopbackListener& listener, Millis timeout, Arrival arrived) = 0;
  // Ends every wait with kLoopbackWaitCancelled and joins the thread.
  virtual void stop() = 0;
};

// Starts the waiter's thread through `spawner`.
[[nodiscard]] Result<std::unique_ptr<ConnectionWaiter>> start_connection_waiter(Spawner& spawner);

// Connects to `ipv4_address`:`port` (a client, for tests that play the
// browser), waiting at most `timeout`.
[[nodiscard]] Result<std::unique_ptr<LoopbackConnection>> connect_tcp(const std::string& ipv4_address,
                                                                     std::uint16_t port, Millis timeout);

}  // namespace velutrin::platform

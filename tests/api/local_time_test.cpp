// The local time zone's offset on Linux, with the zone set through TZ: half
// hour zones and daylight saving time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "common/rfc3339.h"
#include "platform/local_time.h"

namespace velutrin::api {
namespace {

using namespace std::chrono_literals;

class Zone {
 public:
  explicit Zone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~Zone() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

std::string stamp_in(const char* zone, WallTime at) {
  const Zone set(zone);
  const auto offset = platform::local_utc_offset(at);
  EXPECT_TRUE(offset.has_value());
  return format_rfc3339_local(at, offset.value_or(0s));
}

TEST(LocalTime, ZonesAndDaylightSavingTime) {
  const WallTime winter(std::chrono::seconds(1767225600));  // 2026-01-01T00:00:00Z
  const WallTime summer(std::chrono::seconds(1782864000));  // 2026-07-01T00:00:00Z
  EXPECT_EQ(stamp_in("UTC", winter), "2026-01-01T00:00:00+00:00");
  EXPECT_EQ(stamp_in("Asia/Kolkata", winter + 120ms), "2026-01-01T05:30:00.120+05:30");
  EXPECT_EQ(stamp_in("America/St_Johns", winter), "2025-12-31T20:30:00-03:30");
  EXPECT_EQ(stamp_in("America/St_Johns", summer), "2026-06-30T21:30:00-02:30");
}

}  // namespace
}  // namespace velutrin::api

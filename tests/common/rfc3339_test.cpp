#include "common/rfc3339.h"

#include <gtest/gtest.h>

namespace velutrin {
namespace {

using namespace std::chrono;

WallTime at(sys_days day, hours h, minutes m, seconds s, milliseconds ms = milliseconds(0)) {
  return WallTime(day + h + m + s + ms);
}

TEST(Rfc3339, FormatsUtcWithSecondsOrMilliseconds) {
  const WallTime time = at(2026y / December / 16, 22h, 7min, 4s, 89ms) + microseconds(999);
  EXPECT_EQ(format_rfc3339_utc_seconds(time), "2026-12-16T22:07:04Z");
  EXPECT_EQ(format_rfc3339_utc_millis(time), "2026-12-16T22:07:04.089Z");
  EXPECT_EQ(format_rfc3339_utc_millis(WallTime()), "1970-01-01T00:00:00.000Z");
  // Before 1970 the fraction still counts forward within the second.
  EXPECT_EQ(format_rfc3339_utc_millis(WallTime() - milliseconds(1)), "1969-12-31T23:59:59.999Z");
}

TEST(Rfc3339, ParsesAndConvertsOffsetsToUtc) {
  const WallTime expected = at(2024y / February / 29, 23h, 30min, 0s);
  for (const char* text : {"2024-02-29T23:30:00Z", "2024-02-29t23:30:00z", "2024-03-01T02:30:00+03:00",
                           "2024-02-29T18:00:00-05:30", "2024-02-29T23:30:00+00:00", "2024-02-29T23:30:00-00:00",
                           "2024-02-29T23:30:00.000Z"}) {
    const auto parsed = parse_rfc3339(text);
    ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
    EXPECT_EQ(*parsed, expected) << text;
  }
}

TEST(Rfc3339, KeepsFractionsToTheClockResolution) {
  const WallTime base = at(2026y / January / 1, 0h, 0min, 0s);
  EXPECT_EQ(parse_rfc3339("2026-01-01T00:00:00.5Z").value(), base + milliseconds(500));
  EXPECT_EQ(parse_rfc3339("2026-01-01T00:00:00.123456789123Z").value(),
            base + duration_cast<WallTime::duration>(nanoseconds(123456789)));
  EXPECT_EQ(parse_rfc3339("2026-01-01T00:00:00.250+01:00").value(), base - hours(1) + milliseconds(250));
}

TEST(Rfc3339, RoundTripsTheMillisecondForm) {
  const WallTime time = at(2031y / July / 4, 5h, 6min, 7s, 8ms);
  EXPECT_EQ(parse_rfc3339(format_rfc3339_utc_millis(time)).value(), time);
}

TEST(Rfc3339, RejectsInvalidDatesAndForms) {
  for (const char* text : {"", "2025-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-00-10T00:00:00Z",
                           "2024-04-31T00:00:00Z", "2024-01-00T00:00:00Z", "2024-01-01T24:00:00Z",
                           "2024-01-01T00:60:00Z", "2024-01-01T00:00:61Z", "2024-01-01T00:00:00",
                           "2024-01-01 00:00:00Z", "2024-01-01T00:00:00.Z", "2024-01-01T00:00:00+0100",
                           "2024-01-01T00:00:00+24:00", "2024-01-01T00:00:00+01:60", "2024-1-01T00:00:00Z",
                           "2024-01-01T00:00:00Z ", " 2024-01-01T00:00:00Z", "2024-01-01T00:00:00ZZ",
                           "+2024-01-01T00:00:00Z", "9999-12-31T23:59:59Z", "1000-01-01T00:00:00Z"}) {
    EXPECT_FALSE(parse_rfc3339(text).has_value()) << text;
  }
  EXPECT_EQ(parse_rfc3339("2025-02-29T00:00:00Z").error(), "invalid date-time: no such date");
}

// An offset may carry a time past the years the writers put in four digits;
// such a time, read on a clock that holds it, used to be written as
// "-0001-12-31T21:59:13.000Z" or "10000-01-01T..." and then refused.
TEST(Rfc3339, ReadsOnlyTimesItCanWriteBack) {
  for (const char* text : {"0000-01-01T01:00:13+03:01", "9999-12-31T23:30:00-01:00", "0000-01-01T00:00:00Z",
                           "9999-12-31T23:59:59.999Z", "9999-12-31T23:59:60Z", "2262-04-11T23:47:16Z",
                           "1677-09-21T00:12:44Z"}) {
    const auto parsed = parse_rfc3339(text);
    if (!parsed) {
      EXPECT_EQ(parsed.error(), "invalid date-time: outside the supported years") << text;
      continue;
    }
    const auto millis = parse_rfc3339(format_rfc3339_utc_millis(*parsed));
    ASSERT_TRUE(millis.has_value()) << text << " written as " << format_rfc3339_utc_millis(*parsed);
    EXPECT_EQ(*millis, floor<milliseconds>(*parsed)) << text;
    const auto whole_seconds = parse_rfc3339(format_rfc3339_utc_seconds(*parsed));
    ASSERT_TRUE(whole_seconds.has_value()) << text << " written as " << format_rfc3339_utc_seconds(*parsed);
    EXPECT_EQ(*whole_seconds, floor<seconds>(*parsed)) << text;
  }
}

TEST(Rfc3339, LeapSecondIsTheNextMinutesFirstSecond) {
  EXPECT_EQ(parse_rfc3339("2016-12-31T23:59:60Z").value(), WallTime(sys_days(2017y / January / 1)));
}

}  // namespace
}  // namespace velutrin

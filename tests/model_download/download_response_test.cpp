// The mirror's answers read as the download reads them: the size headers,
// the plan for each answer to a (ranged) request, and the percentage the
// pages show.
#include "model_download/download_response.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model_download/download_progress.h"

namespace velutrin::model_download {
namespace {

using Kind = DownloadPlan::Kind;
using Range = ContentRange;

TEST(ContentRange, SatisfiedAndUnsatisfiedFormsAreToldApart) {
  struct Case {
    std::string text;
    std::optional<Range> range;
    std::optional<std::uint64_t> unsatisfied;
  };
  const std::vector<Case> cases{
      {"bytes 100-199/1000", Range{100, 199, 1000}, std::nullopt},
      {"  bytes 0-0/5\t", Range{0, 0, 5}, std::nullopt},
      {"bytes +7-9/+10", Range{7, 9, 10}, std::nullopt},
      // The last byte is read too: it must follow the first and lie inside
      // the total.
      {"bytes 100-50/1000", std::nullopt, std::nullopt},
      {"bytes 100-junk/1000", std::nullopt, std::nullopt},
      {"bytes 100-/1000", std::nullopt, std::nullopt},
      {"bytes 100-1000/1000", std::nullopt, std::nullopt},
      {"bytes */1000", std::nullopt, 1000},
      {"bytes 0-0/*", std::nullopt, std::nullopt},
      {"bytes */", std::nullopt, std::nullopt},
      {"bytes 1-2", std::nullopt, std::nullopt},
      {"bytes -2/10", std::nullopt, std::nullopt},
      {"bytes 1x-2/10", std::nullopt, std::nullopt},
      {"items 0-1/10", std::nullopt, std::nullopt},
      {"bytes 0-1/99999999999999999999", std::nullopt, std::nullopt},
  };
  for (const auto& [text, range, unsatisfied] : cases) {
    EXPECT_EQ(parse_content_range(text), range) << text;
    EXPECT_EQ(parse_unsatisfied_content_range(text), unsatisfied) << text;
  }
}

TEST(ContentLength, OnlyAPlainDecimalOfPrintableBytesCounts) {
  struct Case {
    std::string value;
    std::optional<std::uint64_t> length;
  };
  const std::vector<Case> cases{{"1234", 1234},          {"+5", 5},           {"0", 0},
                                {"12 ", std::nullopt},   {"-1", std::nullopt}, {"1e3", std::nullopt},
                                {"", std::nullopt},      {"12\x01", std::nullopt},
                                {"18446744073709551616", std::nullopt}};
  for (const auto& [value, length] : cases) {
    EXPECT_EQ(content_length_header({{"content-length", value}}), length) << value;
  }
  EXPECT_EQ(content_length_header({}), std::nullopt);
  EXPECT_EQ(clean_header({{"Content-Range", "bytes\t0-1/2"}}, "content-range"), "bytes\t0-1/2");
  EXPECT_EQ(clean_header({{"Content-Range", "bytes 0-1/2\xC2\xA0"}}, "content-range"), std::nullopt);
}

TEST(DownloadPlanTable, EveryAnswerLeadsToOnePlan) {
  struct Case {
    std::uint64_t existing;
    int status;
    std::optional<std::string> range;
    std::optional<std::uint64_t> length;
    Result<DownloadPlan> plan;
  };
  const auto http = [](const char* text) { return fail(std::string("Failed to download model: HTTP ") + text); };
  const std::vector<Case> cases{
      {0, 200, std::nullopt, 1000, DownloadPlan{Kind::fresh, 1000}},
      {0, 200, std::nullopt, std::nullopt, DownloadPlan{Kind::fresh, 0}},
      {0, 206, "bytes 0-999/1000", 1000, DownloadPlan{Kind::fresh, 1000}},
      {0, 404, std::nullopt, 9, http("404 Not Found")},
      {0, 416, "bytes */0", std::nullopt, http("416 Range Not Satisfiable")},
      {0, 599, std::nullopt, std::nullopt, http("599")},
      {500, 200, std::nullopt, 1000, DownloadPlan{Kind::restart, 0}},
      {500, 206, "bytes 500-999/1000", 500, DownloadPlan{Kind::resume, 1000}},
      {500, 206, "bytes 500-999/1000", std::nullopt, DownloadPlan{Kind::resume, 1000}},
      // A range that ends before it starts, or a body of another length,
      // does not say where these bytes belong.
      {500, 206, "bytes 500-499/500", 0, DownloadPlan{Kind::restart, 0}},
      {500, 206, "bytes 500-50/1000", 500, DownloadPlan{Kind::restart, 0}},
      {500, 206, "bytes 500-junk/1000", 500, DownloadPlan{Kind::restart, 0}},
      {500, 206, "bytes 500-999/1000", 400, DownloadPlan{Kind::restart, 0}},
      {500, 206, "bytes 400-999/1000", 600, DownloadPlan{Kind::restart, 0}},
      {500, 206, "bytes 500-999/400", 500, DownloadPlan{Kind::restart, 0}},
      // Bytes of unknown place would be appended at the wrong offset.
      {500, 206, std::nullopt, 500, DownloadPlan{Kind::restart, 0}},
      {500, 206, "bytes */1000", 500, DownloadPlan{Kind::restart, 0}},
      {500, 416, "bytes */500", std::nullopt, DownloadPlan{Kind::complete, 500}},
      {500, 416, "bytes */1000", std::nullopt, DownloadPlan{Kind::restart, 0}},
      {500, 416, std::nullopt, std::nullopt, DownloadPlan{Kind::restart, 0}},
      {500, 204, std::nullopt, std::nullopt, DownloadPlan{Kind::restart, 0}},
      {500, 503, std::nullopt, std::nullopt, http("503 Service Unavailable")},
      {500, 304, std::nullopt, std::nullopt, http("304 Not Modified")},
  };
  for (const auto& [existing, status, range, length, plan] : cases) {
    SCOPED_TRACE(std::to_string(existing) + " " + std::to_string(status) + " " + range.value_or("-"));
    EXPECT_EQ(classify_download_response(existing, status, range, length), plan);
  }
}

TEST(ProgressRecord, PercentagesStayWithinEachStage) {
  struct Case {
    std::uint64_t downloaded;
    std::uint64_t total;
    std::string_view stage;
    double percentage;
    bool indeterminate;
  };
  const std::vector<Case> cases{
      {0, 0, stage::downloading, 0, true},
      {50, 100, stage::downloading, 47.5, false},
      {150, 100, stage::downloading, 95, false},
      {250'000'000, 0, stage::downloading, 47.5, true},
      {900'000'000, 0, stage::downloading, 95, true},
      {0, 100, stage::extracting, 95, false},
      {50, 100, stage::extracting, 97.5, false},
      {10, 0, stage::extracting, 95, false},
      {7, 9, stage::complete, 100, false},
  };
  for (const auto& [downloaded, total, stage_name, percentage, indeterminate] : cases) {
    const auto progress = ModelDownloadProgress::make(downloaded, total, stage_name, false);
    EXPECT_DOUBLE_EQ(progress.percentage, percentage) << downloaded << "/" << total << " " << stage_name;
    EXPECT_EQ(progress.indeterminate, indeterminate) << downloaded << "/" << total << " " << stage_name;
  }
  EXPECT_EQ(ModelDownloadProgress::make(100, 100, stage::complete, false).to_json(),
            R"({"downloaded":100,"total":100,"percentage":100.0,"stage":"complete","resumable":false,"indeterminate":false})");
}

}  // namespace
}  // namespace velutrin::model_download

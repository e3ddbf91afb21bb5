// Correcting a text end to end: the web service and the grammar service on
// a TLS peer, the token in a real settings file, the usage events recorded.
#include <gtest/gtest.h>

#include <map>

#include "api/account_token.h"
#include "api/text_correction.h"
#include "service_fixture.h"

namespace velutrin::api {
namespace {

using testing::FakeAnswer;
using testing::FakeRequest;
using testing::RecordingUsage;
using testing::ServicePeers;
using testing::SettingsFixture;

// Form fields as a server decodes them ("+" is a space, %XX a byte).
std::map<std::string, std::string> decode_form(std::string_view body) {
  // Turns one name or value back into bytes. A % without two characters after it is copied as it
  // stands, and two characters that are not hex make std::stoi throw, which fails the test.
  const auto decode = [](std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '+') {
        out.push_back(' ');
      } else if (text[i] == '%' && i + 2 < text.size()) {
        out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
        // Skips the two digits; the loop's own ++i then steps over the last character of the
        // escape.
        i += 2;
      } else {
        out.push_back(text[i]);
      }
    }
    return out;
  };
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  // The <= lets an empty last piece run once more, as after a trailing &. That piece has no = and
  // is dropped, and start then passes the end, which stops the loop.
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view piece = body.substr(start, end - start);
    const std::size_t eq = piece.find('=');
    // The body is split before anything is decoded, so %26 and %3D inside a value cannot act as
    // separators. A name that comes twice keeps its last value.
    if (eq != std::string_view::npos) fields[decode(piece.substr(0, eq))] = decode(piece.substr(eq + 1));
    start = end + 1;
  }
  return fields;
}

class TextCorrection : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // servers.
    ASSERT_TRUE(peers_.ready());
    // A valid token by default; the test for a missing one overwrites it.
    settings_.store_token("t");
  }
  Result<std::string> correct(std::string_view text) {
    // A new corrector for each call, over the same settings and usage recorder, so events from
    // several calls in one test add up.
    const TextCorrector corrector(peers_.client(), settings_.settings(), usage_);
    return corrector.correct_text(text);
  }

  ServicePeers peers_;
  SettingsFixture settings_;
  RecordingUsage usage_;
};

// The answer comes without the final line break and the result has it again, because line breaks
// are taken from the source and the words from the answer.
TEST_F(TextCorrection, AnswerIsMergedOverTheSourceLines) {
  peers_.answer_api({FakeAnswer::json(200, R"({"status":"ok","answer":"Привет, как дела?"})")});
  EXPECT_EQ(correct("Превет, как дела\n"), std::string("Привет, как дела?\n"));
  EXPECT_EQ(usage_.calls(), (std::vector<std::string>{"event ai_correction_success"}));
  EXPECT_EQ(peers_.grammar_calls(), 0U);
}

TEST_F(TextCorrection, NoTokenSendsNothingAndRecordsNothing) {
  // A stored token of spaces counts as none, and the check comes before any request or usage
  // event.
  settings_.store_token("   ");
  EXPECT_EQ(correct("x"), fail(std::string(kAccountRequiredMessage)));
  EXPECT_EQ(peers_.api_calls(), 0U);
  EXPECT_TRUE(usage_.calls().empty());
}

// An account problem is shown as the service worded it. Falling back here would hide from the user
// that the token has to be replaced.
TEST_F(TextCorrection, AccountErrorIsFinal) {
  peers_.answer_api({FakeAnswer::json(401, R"({"status":"error","error":"Invalid token"})")});
  EXPECT_EQ(correct("x"), fail("Invalid token"));
  EXPECT_EQ(peers_.grammar_calls(), 0U);
  EXPECT_EQ(usage_.calls(), (std::vector<std::string>{"event ai_failed"}));
}

// The source has one line and the answer two, so the merge refuses it. The service did respond, so
// this counts as a failed correction and not as a reason to try the grammar service.
TEST_F(TextCorrection, AnswerThatBreaksTheLinesIsFinal) {
  peers_.answer_api({FakeAnswer::json(200, R"({"status":"ok","answer":"a\nb"})")});
  EXPECT_EQ(correct("a"), fail("Correction changed the line structure; text was not replaced"));
  EXPECT_EQ(peers_.grammar_calls(), 0U);
  EXPECT_EQ(usage_.calls(), (std::vector<std::string>{"event ai_failed"}));
}

// A 500 without a readable answer is what opens the fallback. The match covers offset 0 and length
// 6, the word Превет, and the first of its two suggestions is used. The usage event is the same as
// for an answer from the web service.
TEST_F(TextCorrection, ServiceFailureFallsBackToTheGrammarService) {
  peers_.answer_api({FakeAnswer::json(500, "<html></html>")});
  peers_.answer_grammar({FakeAnswer::json(
      200, R"({"matches":[{"offset":0,"length":6,"replacements":[{"value":"Привет"},{"value":"Привета"}]}]})")});
  EXPECT_EQ(correct("Превет мир"), std::string("Привет мир"));
  EXPECT_EQ(peers_.grammar_calls(), 1U);
  EXPECT_EQ(usage_.calls(), (std::vector<std::string>{"event ai_correction_success"}));
}

TEST_F(TextCorrection, GrammarServiceReceivesTheTextExactly) {
  peers_.answer_api({FakeAnswer::json(503, "")});
  peers_.answer_grammar({FakeAnswer::json(200, R"({"matches":[]})")});
  // Holds the characters that have a meaning in a form body, + & = and %, besides a space, a
  // two-byte letter and a line break. Any one left unescaped would change or cut the text the
  // server decodes.
  const std::string text = "a+b&c=d %é\nx";
  // No matches means nothing to correct, and the text comes back byte for byte.
  EXPECT_EQ(correct(text), std::string("a+b&c=d %é\nx"));
  const auto sent = peers_.requests_to("/v2/check");
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
  const auto fields = decode_form(sent[0].body);
  EXPECT_EQ(fields.at("text"), text);
  EXPECT_EQ(fields.at("language"), "auto");
  EXPECT_EQ(fields.at("enabledOnly"), "false");
}

TEST_F(TextCorrection, GrammarServiceFailuresReplaceTheServiceError) {
  struct Case {
    FakeAnswer grammar;
    // Compared as a prefix, since the parser's own detail follows the fixed words in two of the
    // rows.
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {FakeAnswer::json(429, "slow down"), "LanguageTool returned error status: 429 Too Many Requests"},
      {FakeAnswer::json(413, ""), "LanguageTool returned error status: 413 Payload Too Large"},
      {FakeAnswer::json(200, R"({"software":{}})"), "Failed to parse LanguageTool response: "},
      {FakeAnswer::json(200, "<html>"), "Failed to parse LanguageTool response: "},
  };
  // Set once for all the rounds, since each has to fail at the web service first; the grammar
  // answer is set anew inside the loop.
  peers_.answer_api({FakeAnswer::json(500, "")});
  for (const auto& c : cases) {
    peers_.answer_grammar({c.grammar});
    const auto result = correct("x");
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with(c.prefix)) << result.error();
  }
}

// The source has two lines, the first of them empty. Tidying the grammar result trims the leading
// break, which leaves abc as a single line, and the merge then refuses one line against two.
TEST_F(TextCorrection, GrammarPathCannotKeepALeadingEmptyLine) {
  peers_.answer_api({FakeAnswer::json(500, "")});
  peers_.answer_grammar({FakeAnswer::json(200, R"({"matches":[]})")});
  EXPECT_EQ(correct("\nabc"), fail("Correction changed the line structure; text was not replaced"));
}

}  // namespace
}  // namespace velutrin::api

// The web service client against a TLS peer on loopback: the exact result
// texts of every kind of reply, the request's bytes, the transport limits.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "api/ai_request.h"
#include "api/correction_instruction.h"
#include "api/text_correction.h"
#include "service_fixture.h"

namespace velutrin::api {
namespace {

using namespace std::chrono_literals;
using testing::FakeAnswer;
using testing::FakePeer;
using testing::ServicePeers;

const std::string kCorrectionPrompt = correction_prompt("Превет");

struct ReplyCase {
  const char* name;
  int status;
  std::string body;
  std::string content_type;
  bool correction;
  Result<std::string> expected;
};

TEST(AiRequest, EveryKindOfReplyGivesItsExactResult) {
  ServicePeers peers;
  ASSERT_TRUE(peers.ready());
  const std::vector<ReplyCase> cases = {
      {"correction answer untouched", 200, R"({"status":"ok","answer":"  Привет, мир  "})", "application/json", true,
       std::string("  Привет, мир  ")},
      {"blank correction answer", 200, R"({"status":"ok","answer":" \n "})", "application/json", true,
       fail("Correction API returned an empty answer")},
      {"other answer cleaned", 200, R"({"status":"ok","answer":"  Привет, мир  "})", "application/json", false,
       std::string("Привет, мир.")},
      {"empty answer to another request", 200, R"({"status":"ok","answer":""})", "application/json", false,
       std::string("")},
      {"401 token refused", 401, R"({"status":"error","error":"Invalid or expired token"})", "application/json", true,
       fail("Invalid or expired token")},
      {"500 html", 500, "<html><body>oops</body></html>", "text/html", true,
       fail("API request failed with status 500 Internal Server Error")},
      {"502 with message", 502, R"({"status":"error","message":"busy"})", "application/json", true, fail("busy")},
      {"error and message", 200, R"({"status":"error","error":"E","message":"M"})", "application/json", true,
       fail("E")},
      {"message only", 200, R"({"status":"error","message":"M"})", "application/json", true, fail("M")},
      {"neither text", 200, R"({"status":"error"})", "application/json", true,
       fail("API returned status without answer: error")},
      {"ok without answer", 200, R"({"status":"ok"})", "application/json", true,
       fail("API returned status without answer: ok")},
      {"answer null", 200, R"({"status":"ok","answer":null})", "application/json", true,
       fail("API returned status without answer: ok")},
      {"status in capitals", 200, R"({"status":"OK","answer":"x"})", "application/json", true,
       fail("API returned status without answer: OK")},
      {"unknown keys ignored", 200, R"({"status":"ok","answer":"x","usage":{"t":1}})", "application/json", true,
       std::string("x")},
  };
  for (const auto& c : cases) {
    FakeAnswer answer = FakeAnswer::json(c.status, c.body);
    answer.content_type = c.content_type;
    peers.answer_api({answer});
    const auto request = build_ai_request("t", c.correction ? kCorrectionPrompt : std::string("Explain"));
    EXPECT_EQ(request_ai_answer(peers.client(), request), c.expected) << c.name;
  }
}

TEST(AiRequest, UnreadableSuccessRepliesNameTheReadersProblem) {
  ServicePeers peers;
  ASSERT_TRUE(peers.ready());
  for (const std::string& body : {std::string("not json"), std::string("{}"),
                                 std::string(R"({"status":"ok","status":"ok","answer":"x"})"),
                                 std::string(R"({"status":"ok","answer":5})")}) {
    peers.answer_api({FakeAnswer::json(200, body)});
    const auto result = request_ai_answer(peers.client(), build_ai_request("t", "p"));
    ASSERT_FALSE(result.has_value()) << body;
    EXPECT_TRUE(result.error().starts_with("Failed to parse JSON response: ")) << result.error();
  }
}

TEST(AiRequest, SendsTheExactBodyAsJsonPostWithTheTokenOnlyInTheBody) {
  ServicePeers peers;
  ASSERT_TRUE(peers.ready());
  peers.answer_api({FakeAnswer::json(200, R"({"status":"ok","answer":"x"})")});
  // Invalid UTF-8 from the clipboard must not break the request.
  (void)request_ai_answer(peers.client(), build_ai_request("tok\"en", "a\"b\\c\nd\x01\xC3/\xFF"));
  const auto sent = peers.requests_to("/api/1.0/");
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].target, "/api/1.0/");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_FALSE(sent[0].header("Authorization").has_value());
  EXPECT_EQ(sent[0].body,
            "{\"action\":\"openai_request\",\"token\":\"tok\\\"en\",\"model\":\"gpt-4.1-nano\","
            "\"prompt\":\"a\\\"b\\\\c\\nd\\u0001\xEF\xBF\xBD/\xEF\xBF\xBD\",\"prompt_mode\":\"instruction\","
            "\"allow_fallback\":false}");
}

TEST(AiRequest, CorrectionPromptIsTheInstructionAndTheTextAsJson) {
  EXPECT_EQ(correction_prompt("a\"b\\c\nd\x01é/"),
            std::string(kCorrectionInstruction) + "\n{\"text\":\"a\\\"b\\\\c\\nd\\u0001é/\"}");
  EXPECT_TRUE(kCorrectionInstruction.ends_with("\n"));
  EXPECT_EQ(std::count(kCorrectionInstruction.begin(), kCorrectionInstruction.end(), '\n'), 7);
}

TEST(AiRequest, RedirectIsAnErrorStatusAndIsNotFollowed) {
  ServicePeers peers;
  ASSERT_TRUE(peers.ready());
  FakeAnswer moved = FakeAnswer::json(307, "");
  moved.headers.push_back({"Location", "/elsewhere"});
  peers.answer_api({moved});
  EXPECT_EQ(request_ai_answer(peers.client(), build_ai_request("t", "p")),
            fail("API request failed with status 307 Temporary Redirect"));
  EXPECT_EQ(peers.peer().count("POST", "/elsewhere"), 0U);
}

TEST(AiRequest, PlainHttpOrAPathInTheSiteOriginIsRefusedBeforeSending) {
  auto http = platform::make_http_client(api_client_options());
  ASSERT_TRUE(http.has_value());
  ServiceEndpoints plain_http = production_endpoints();
  plain_http.api_url = "http://" + std::string(build::service_host) + "/api/1.0/";
  ServiceEndpoints site_with_path = production_endpoints();
  site_with_path.site_origin += "/path";
  for (const auto& endpoints : {plain_http, site_with_path}) {
    const ServiceClient client(**http, endpoints);
    const auto result = request_ai_answer(client, build_ai_request("t", "p"));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("API request failed: the web")) << result.error();
  }
  EXPECT_TRUE(check_endpoints(production_endpoints()).has_value());
}

TEST(AiRequest, DefaultLimitsAreFiveAndFortyFiveSeconds) {
  const auto options = api_client_options();
  EXPECT_EQ(options.connect_timeout, 5000ms);
  EXPECT_EQ(options.total_timeout, 45000ms);
  EXPECT_EQ(options.max_body_bytes, 4U * 1024 * 1024);
}

TEST(AiRequest, SilentPeerEndsWithTheTransportErrorWithinTheLimit) {
  auto options = api_client_options();
  options.total_timeout = 300ms;
  ServicePeers peers(options);
  ASSERT_TRUE(peers.ready());
  FakeAnswer slow = FakeAnswer::json(200, R"({"status":"ok","answer":"x"})");
  slow.delay = 1500ms;
  peers.answer_api({slow});
  const auto started = std::chrono::steady_clock::now();
  const auto result = request_ai_answer(peers.client(), build_ai_request("t", "p"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1400ms);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("API request failed: ")) << result.error();
}

TEST(AiRequest, BodyBrokenOffAfterTheStatusIsAParseFailure) {
  ServicePeers peers;
  ASSERT_TRUE(peers.ready());
  FakeAnswer broken = FakeAnswer::json(200, R"({"status":"ok",)");
  broken.declared_length = 400;
  peers.answer_api({broken});
  const auto result = request_ai_answer(peers.client(), build_ai_request("t", "p"));
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("Failed to parse JSON response: ")) << result.error();
}

TEST(AiRequest, OversizedReplyIsRefused) {
  auto options = api_client_options();
  options.max_body_bytes = 64;
  ServicePeers peers(options);
  ASSERT_TRUE(peers.ready());
  peers.answer_api({FakeAnswer::json(200, R"({"status":"ok","answer":")" + std::string(200, 'x') + "\"}")});
  const auto result = request_ai_answer(peers.client(), build_ai_request("t", "p"));
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("Failed to parse JSON response: ")) << result.error();
}

TEST(AiRequest, RefusedPortAndUntrustedCertificateAreTransportFailures) {
  // A peer whose certificate the client does not trust: routing without the CA.
  auto peer = FakePeer::start(FakePeer::Scheme::https);
  ASSERT_TRUE(peer);
  auto options = api_client_options();
  auto routing = peer->routing_for({std::string(build::service_host)});
  routing.extra_ca_file.clear();
  options.test_routing = routing;
  auto http = platform::make_http_client(options);
  ASSERT_TRUE(http.has_value());
  const ServiceClient untrusting(**http, production_endpoints());
  peer->script("POST", "/api/1.0/", {FakeAnswer::json(200, R"({"status":"ok","answer":"x"})")});
  auto result = request_ai_answer(untrusting, build_ai_request("t", "p"));
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("API request failed: ")) << result.error();
  EXPECT_EQ(peer->count("POST", "/api/1.0/"), 0U);

  const std::uint16_t closed_port = peer->port();
  peer.reset();
  options.test_routing->connect_to[0].target_port = closed_port;
  auto refused_http = platform::make_http_client(options);
  ASSERT_TRUE(refused_http.has_value());
  const ServiceClient refused(**refused_http, production_endpoints());
  result = request_ai_answer(refused, build_ai_request("t", "p"));
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("API request failed: ")) << result.error();
}

}  // namespace
}  // namespace velutrin::api

// The sign-in's coding and parsing rules and the account profile reader,
// without a network.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "api/account_profile.h"
#include "api/login_callback.h"
#include "api/percent_coding.h"
#include "api/site_sign_in.h"

namespace velutrin::api {
namespace {

// The two directions are not mirror images. The encoder writes a space as %20, while the decoder
// also reads + as a space, so a literal + has to leave as %2B or it would come back as a space.
TEST(PercentCoding, EncodeAndDecodeTables) {
  EXPECT_EQ(percent_encode_component("http://127.0.0.1:5/callback"), "http%3A%2F%2F127.0.0.1%3A5%2Fcallback");
  EXPECT_EQ(percent_encode_component("a b"), "a%20b");
  // Escapes are made per UTF-8 byte, not per character: é is the two bytes C3 A9 and so gives two
  // escapes, in upper-case hex. The decoder takes either case.
  EXPECT_EQ(percent_encode_component("é"), "%C3%A9");
  EXPECT_EQ(percent_encode_component("-._~+&="), "-._~%2B%26%3D");
  // What is not a complete escape stays as it was typed: % alone, %4 with one digit, %zz without
  // hex digits. %FF is complete, but a lone FF byte is not UTF-8, so it decodes to U+FFFD, the
  // three bytes EF BF BD.
  const std::vector<std::pair<std::string, std::string>> decode = {
      {"%20", " "}, {"a+b", "a b"}, {"%C3%A9", "é"}, {"%c3%a9", "é"}, {"%", "%"},
      {"%4", "%4"}, {"%zz", "%zz"}, {"%FF", "\xEF\xBF\xBD"}, {"a%2", "a%2"},
  };
  for (const auto& [in, out] : decode) EXPECT_EQ(percent_decode_component(in), out) << in;
}

// The code is looked for before the state, so /favicon.ico, which carries neither, reports the
// missing code. The path itself is not checked: /other/path with both parameters is accepted.
TEST(LoginCallback, ParseTable) {
  const std::string s = "0f8e0c2a-5b1d-4a7e-9c3f-2d4b6a8c0e1f";
  struct Case {
    std::string request;
    // Holds either the code or the exact error text, so a row also fails when the request is
    // refused for the wrong reason.
    Result<std::string> expected;
  };
  // When a parameter is repeated the last one counts: state=x followed by the right state passes.
  // A piece without = is skipped, and a code that decodes to blank, such as %20, counts as
  // missing. The request line may end in CRLF, LF or nothing, and what follows it is ignored, so
  // code=d in the X header does not replace c.
  const std::vector<Case> cases = {
      {"", fail("Пустой callback-запрос.")},
      {"GET\r\n", fail("Некорректный callback-запрос.")},
      {"GET /favicon.ico HTTP/1.1\r\n", fail("Сайт не вернул код авторизации.")},
      {"GET /callback?code=c HTTP/1.1\r\n", fail("Сайт не вернул state авторизации.")},
      {"GET /callback?code=c&state=x HTTP/1.1\r\n", fail("Сайт вернул неверный state авторизации.")},
      {"GET /callback?state=x&code=c&state=" + s + " HTTP/1.1\r\n", std::string("c")},
      {"GET /callback?bare&code=c&state=" + s + " HTTP/1.1\r\n", std::string("c")},
      {"GET /callback?code=%20&state=" + s + " HTTP/1.1\r\n", fail("Сайт не вернул код авторизации.")},
      {"GET /callback?code=a+b&state=" + s + " HTTP/1.1\r\n", std::string("a b")},
      {"GET /callback?state=" + s + " HTTP/1.1\r\n", fail("Сайт не вернул код авторизации.")},
      {"GET /other/path?code=c&state=" + s + " HTTP/1.1\n", std::string("c")},
      {"GET /callback?code=c&state=" + s, std::string("c")},
      {"GET /callback?code=c&state=" + s + " HTTP/1.1\r\nX: /callback?code=d\r\n", std::string("c")},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_login_callback(c.request, s), c.expected) << c.request;
}

// Content-Length has to count bytes. A Cyrillic letter takes two in UTF-8, so the word Вход is 4
// letters but 8 bytes, and a length in characters would make the browser cut the page short.
TEST(LoginCallback, ResponseBytesCountUtf8Bytes) {
  const std::string page =
      "<!doctype html><meta charset=\"utf-8\"><title>Вход выполнен</title><body style=\"font-family:Segoe UI,Arial,"
      "sans-serif;background:#07101b;color:#eef6ff;padding:32px\"><h1>Вход выполнен</h1><p>Можно вернуться в "
      "Velutrin. Это окно закроется автоматически.</p><script>setTimeout(() => window.close(), 1200);</script>"
      "</body>";
  EXPECT_EQ(login_callback_response(std::string("c")),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
  const std::string failed = login_callback_response(fail("Пустой callback-запрос."));
  EXPECT_NE(failed.find("<title>Не удалось войти</title>"), std::string::npos);
  EXPECT_NE(failed.find("<p>Пустой callback-запрос.</p>"), std::string::npos);
  // The first blank line ends the headers; adding 4 steps over its own \r\n\r\n so that the body
  // starts at the page.
  const std::string body = failed.substr(failed.find("\r\n\r\n") + 4);
  EXPECT_NE(failed.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
  // An & that comes from an escape must not be escaped again: < becomes &lt; and not &amp;lt;,
  // while the & of the input becomes &amp;.
  EXPECT_EQ(html_escape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
}

TEST(SiteSignIn, LoginUrlAndAllowList) {
  // The redirect address is a value inside another query, so its colons and slashes are escaped;
  // the state needs no escapes because letters and hyphens pass as they are.
  EXPECT_EQ(build_site_login_url("https://site.test", "http://127.0.0.1:5/callback", "ab-c"),
            "https://site.test/app-login?redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Fcallback&state=ab-c");
  const std::string o = "https://site.test";
  // /register and /login are accepted as exact paths, while /app-login needs its question mark,
  // even with nothing after it.
  for (const std::string& url : {o + "/register", o + "/login", o + "/app-login?", o + "/app-login?x=1&y=2"}) {
    EXPECT_TRUE(check_site_url(o, url).has_value()) << url;
  }
  // The match is exact in letter case, and a query on /login is refused. The host ending in
  // .evil.test begins with the whole allowed origin, so comparing just that prefix would let it
  // in. A space or line break in the query is refused too.
  for (const std::string& url : {o + "/app-login", o + "/login?x", o + "/Login", std::string("https://SITE.test/login"),
                                 o + ".evil.test/login", std::string("https://other.test/login"),
                                 o + "/app-login?a\nb", o + "/app-login?a b", std::string("file:///etc/passwd")}) {
    EXPECT_EQ(check_site_url(o, url), fail("Unsupported URL")) << url;
  }
}

TEST(SiteSignIn, StatesAreFreshVersion4Uuids) {
  // The third group starts with the version digit 4, and the fourth with 8, 9, a or b, which are
  // the values the UUID variant bits allow.
  const std::regex v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    auto state = new_sign_in_state();
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(std::regex_match(*state, v4)) << *state;
    // The set drops repeats, so a final size of 1000 proves that no two of the states were equal.
    seen.insert(*state);
  }
  EXPECT_EQ(seen.size(), 1000U);
}

TEST(AccountProfile, ReaderTable) {
  // The fields without user_id and without braces, so that a row can put its own members in front
  // of them.
  const std::string full =
      R"("email":"a@b.c","login":"a","plan_name":"Free","monthly_token_limit":1000,"monthly_tokens_used":10,)"
      R"("monthly_tokens_remaining":-5,"monthly_period_start":"2025-01-01","total_tokens":5,"total_requests":3,)"
      R"("successful_requests":3)";
  // Joins both stages into one result: a text may be refused by the JSON parser or by the profile
  // reader, and the rows below do not tell which.
  auto read = [](const std::string& text) {
    auto json = parse_strict_json(text);
    if (!json) return Result<VelutrinAccountProfile>(fail(json.error()));
    return read_account_profile(*json);
  };
  auto profile = read("{\"user_id\":42," + full + ",\"extra\":[1]}");
  ASSERT_TRUE(profile.has_value()) << profile.error();
  EXPECT_EQ(profile->user_id, 42U);
  // Remaining tokens may be negative, as when a limit has been overrun; the reader does not clamp
  // the value to zero.
  EXPECT_EQ(profile->monthly_tokens_remaining, -5);
  // Writing the profile back gives the same fields in the same order, without the unknown member
  // extra that the reader had passed over.
  EXPECT_EQ(account_profile_json(*profile), "{\"user_id\":42," + full + "}");
  // A missing user_id is read as 0, but one that is present must be a whole number from 0 up: the
  // rows further down refuse null, -1 and 1.0.
  auto no_id = read("{" + full + "}");
  ASSERT_TRUE(no_id.has_value());
  EXPECT_EQ(no_id->user_id, 0U);
  // Swaps the value of total_tokens in a fresh copy of the text. The search key starts with a
  // quotation mark, so it cannot match inside another field's name.
  const auto with_total = [&](const std::string& value) {
    std::string text = "{" + full + "}";
    const std::string key = "\"total_tokens\":5";
    return text.replace(text.find(key), key.size(), "\"total_tokens\":" + value);
  };
  EXPECT_EQ(read(with_total("2147483647"))->total_tokens, 2147483647);
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so negating that
  // literal would not give an int.
  EXPECT_EQ(read(with_total("-2147483648"))->total_tokens, -2147483647 - 1);
  // The first row lacks email and the last one has it twice. The totals are one past either end of
  // the 32-bit range, a fraction, and 1e2, which is refused for its form although it equals 100.
  const std::vector<std::string> unreadable = {
      R"({"user_id":1,"login":"a","plan_name":"Free","monthly_token_limit":1,"monthly_tokens_used":1,"monthly_tokens_remaining":1,"monthly_period_start":"x","total_tokens":1,"total_requests":1,"successful_requests":1})",
      "{\"user_id\":-1," + full + "}",
      "{\"user_id\":null," + full + "}",
      "{\"user_id\":1.0," + full + "}",
      with_total("2147483648"),
      with_total("1.5"),
      with_total("1e2"),
      with_total("-2147483649"),
      "{\"email\":\"x\"," + full + "}",
  };
  for (const auto& text : unreadable) EXPECT_FALSE(read(text).has_value()) << text;
}

}  // namespace
}  // namespace velutrin::api

#include "clipboard_manager/url_cleanup.h"

#include <gtest/gtest.h>


namespace velutrin::clipboard_manager {
namespace {

constexpr UrlCleanupSwitches kUtm{.trim_query = false, .utm_cleanup = true};
constexpr UrlCleanupSwitches kTrim{.trim_query = true, .utm_cleanup = false};
constexpr UrlCleanupSwitches kBoth{.trim_query = true, .utm_cleanup = true};
constexpr UrlCleanupSwitches kOff{};

TEST(TrackingParameter, NamesAreMatchedOnAsciiCaseOnly) {
  const struct {
    const char* name;
    bool tracking;
  } cases[] = {
      {"utm_source", true}, {"UTM_Medium", true}, {"Fbclid", true},   {"utm_", true},
      {"utm", false},       {"", false},          {"gclid", true},    {"GCLID", true},
      {"gclid2", false},    {"xutm_source", false}, {"link_source", true}, {"msclkid", true},
      {"_hsenc", true},     {"id", false},        {"utm_\xd0\xb8", true}, {"\xc5\xa3\xc3\xa4id", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_tracking_query_param(c.name), c.tracking) << c.name;
}

struct CleanupCase {
  const char* text;
  UrlCleanupSwitches switches;
  const char* cleaned;  // nullptr: no change
};

TEST(UrlCleanup, CleansSingleAddressesAndLeavesEverythingElse) {
  const CleanupCase cases[] = {
      {"https://x.ru/a?id=5&utm_source=news&fbclid=abc#part", kUtm, "https://x.ru/a?id=5#part"},
      {"https://x.ru/a?id=5&utm_source=news&fbclid=abc#part", kTrim, "https://x.ru/a#part"},
      {"https://x.ru/a?id=5&utm_source=news&fbclid=abc#part", kBoth, "https://x.ru/a#part"},
      {"https://x.ru/a?id=5&utm_source=news", kOff, nullptr},
      // White space around the address stays around the cleaned one.
      {"  https://x.ru/?utm_source=a \n", kUtm, "  https://x.ru/ \n"},
      {"\xe2\x80\x83https://x.ru/?a=1&gclid=2\xc2\xa0", kUtm, "\xe2\x80\x83https://x.ru/?a=1\xc2\xa0"},
      // Removing a tracker keeps the other pairs byte for byte: the page
      // reads its own query, which need not be a form's.
      {"https://x.ru/?q=a%20b&utm_source=x", kUtm, "https://x.ru/?q=a%20b"},
      {"https://x.ru/?flag&utm_source=x", kUtm, "https://x.ru/?flag"},
      {"https://x.ru/?/route&utm_source=x", kUtm, "https://x.ru/?/route"},
      {"https://x.ru/?print&utm_medium=mail", kUtm, "https://x.ru/?print"},
      {"https://x.ru/?q=40.7,-74.0&utm_source=x", kUtm, "https://x.ru/?q=40.7,-74.0"},
      {"https://x.ru/?a=b;c=d&utm_source=x", kUtm, "https://x.ru/?a=b;c=d"},
      {"https://x.ru/?a=b;c=d", kUtm, nullptr},
      {"https://x.ru/?a=1&&utm_source=x&b=%2f~", kUtm, "https://x.ru/?a=1&b=%2f~"},
      {"https://x.ru/?q=%D0%BF%D1%80&utm_source=x", kUtm, "https://x.ru/?q=%D0%BF%D1%80"},
      {"https://x.ru/?q=\xd0\xbf&utm_source=x", kUtm, "https://x.ru/?q=%D0%BF"},
      {"https://x.ru/?UTM_Medium=a&Fbclid=b&utm=c&utm_=d", kUtm, "https://x.ru/?utm=c"},
      // Trackers only: the "?" goes too.
      {"https://x.ru/p?utm_source=a&utm_medium=b", kUtm, "https://x.ru/p"},
      // An empty query is a query.
      {"https://x.ru/p?", kTrim, "https://x.ru/p"},
      {"https://x.ru/p?", kUtm, nullptr},
      {"https://x.ru/p?#frag", kTrim, "https://x.ru/p#frag"},
      // Nothing to drop, nothing changed, the address not even normalised.
      {"HTTPS://X.RU/p?id=5", kUtm, nullptr},
      {"https://x.ru/p", kTrim, nullptr},
      {"https://x.ru/p#utm_source=x", kUtm, nullptr},
      // Other schemes and not-addresses.
      {"mailto:a@b.ru?subject=hi&utm_source=x", kUtm, nullptr},
      {"ftp://x.ru/f?utm_source=x", kTrim, nullptr},
      {"x.ru/?utm_source=x", kUtm, nullptr},
      {"", kUtm, nullptr},
      {" \n ", kTrim, nullptr},
      {"https://?utm_source=x", kUtm, nullptr},
      {"https://x.ru:99999/?utm_source=x", kUtm, nullptr},
      {"https://x.ru:8a/?utm_source=x", kUtm, nullptr},
      {"https://x y.ru/?utm_source=x", kUtm, nullptr},
      // A sentence keeps every word; two addresses on two lines stay two.
      {"https://x.ru/a?utm_source=tg see this", kUtm, nullptr},
      {"see https://x.ru/a?utm_source=tg", kUtm, nullptr},
      {"https://x.ru/?utm_source=a\nhttps://y.ru/?utm_source=b", kUtm, nullptr},
      {"https://x.ru/?a=1&utm_source=a\tb", kUtm, nullptr},
      {"https://x.ru/?a=1\x7f&utm_source=a", kUtm, nullptr},
      // A legacy-encoded (windows-1251) search is not turned into U+FFFD.
      {"https://x.ru/?text=%EF%F0%E8%E2%E5%F2&utm_source=x", kUtm, nullptr},
      {"https://x.ru/?text=%EF%F0&utm_source=x", kTrim, "https://x.ru/"},
      // A tracker that is not UTF-8 is still dropped.
      {"https://x.ru/?a=1&utm_source=%FF", kUtm, "https://x.ru/?a=1"},
      // Normalisation shows once something changed.
      {"HTTPS://Example.COM/?utm_x=1", kUtm, "https://example.com/"},
      {"HTTPS://Example.COM?utm_x=1", kUtm, "https://example.com/"},
      {"https:Example.com?utm_x=1", kUtm, "https://example.com/"},
      {"https://example.com:443/a/./b/../c?utm_x=1", kUtm, "https://example.com/a/c"},
      {"http://example.com:8080/a%2e/?utm_x=1", kUtm, "http://example.com:8080/a%2e/"},
      {"https://u:p@x.ru/?utm_x=1", kUtm, "https://u:p@x.ru/"},
      {"http://x.ru\\a\\b?utm_x=1", kUtm, "http://x.ru/a/b"},
      {"https://x.ru/\xc3\xa9?utm_x=1#\xc3\xa9", kUtm, "https://x.ru/%C3%A9#%C3%A9"},
      {"https://x.ru/?a='\"&utm_x=1", kTrim, "https://x.ru/"},
      // IP hosts are written the standard way.
      {"http://0x7f.1/?utm_x=1", kUtm, "http://127.0.0.1/"},
      {"http://[1:0:0:2:0:0:0:3]:80/?utm_x=1", kUtm, "http://[1:0:0:2::3]/"},
      {"http://[::FFFF:1.2.3.4]/?utm_x=1", kUtm, "http://[::ffff:102:304]/"},
      {"http://[::1/?utm_x=1", kUtm, nullptr},
      {"http://1.2.3.4.5/?utm_x=1", kUtm, nullptr},
      // International host names are left as the user copied them rather
      // than turned into their punycode form.
      {"https://\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80.\xd1\x80\xd1\x84/?utm_source=x", kUtm, nullptr},
      {"https://xn--e1afmkfd.xn--p1ai/?utm_source=x", kUtm, nullptr},
  };
  for (const auto& c : cases) {
    const auto cleaned = clean_clipboard_url(c.text, c.switches);
    if (c.cleaned == nullptr) {
      EXPECT_FALSE(cleaned.has_value()) << c.text << " became " << cleaned.value_or("");
    } else {
      EXPECT_EQ(cleaned.value_or("<no change>"), c.cleaned) << c.text;
    }
  }
}

TEST(UrlCleanup, CleaningACleanedAddressChangesNothing) {
  const char* addresses[] = {
      "https://x.ru/a?id=5&utm_source=news&fbclid=abc#part",
      " HTTP://EXAMPLE.com:80/%7e/x/../?q=a%20b&gclid=1 ",
      "http://[0:0::1]/?a&utm_x",
  };
  for (const auto* address : addresses) {
    for (const auto switches : {kUtm, kTrim}) {
      const auto once = clean_clipboard_url(address, switches);
      ASSERT_TRUE(once.has_value()) << address;
      EXPECT_FALSE(clean_clipboard_url(*once, switches).has_value()) << *once;
    }
  }
}

}  // namespace
}  // namespace velutrin::clipboard_manager

/*
 * Checks how a request path becomes a stored page with a body and a content type. Resolution runs
 * on a small hand-made table, while the last two tests decompress the pages embedded in the
 * program and follow the references between them; both are skipped where the build cannot
 * decompress. An unknown path resolves to /index.html when that page is stored, so the existence
 * checks go through find, whose result may be null.
 */
#include "shell/asset_store.h"

#include <gtest/gtest.h>

#include <regex>

namespace velutrin::shell {
namespace {

// A store of real brotli streams is what the build embeds; resolution only
// needs the keys, so these entries carry no bytes.
constexpr StoredPage kPages[] = {
    {"/index.html", 0, {}},          {"/notice.html", 0, {}}, {"/voice.html", 0, {}},
    {"/assets/main-AB12.js", 0, {}}, {"/assets/styles-CD34.css", 0, {}},
};

struct Resolution {
  std::string_view request;
  std::string_view served;
};

TEST(AssetStore, ResolvesRequestPathsToStoredFiles) {
  const AssetStore store(kPages);
  // A missing leading slash is added, a trailing one dropped, and a query or fragment cut off.
  // Percent escapes are decoded before the lookup: %6E is n, so /%6Eotice.html serves
  // /notice.html. A name without extension can find its .html file. Case matters, so /NOTICE.html
  // ends at the index.
  const Resolution table[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"index", "/index.html"},
      {"/notice", "/notice.html"},
      {"notice.html/", "/notice.html"},
      {"/%6Eotice.html", "/notice.html"},
      {"/voice.html", "/voice.html"},
      {"/settings", "/index.html"},
      {"/../index.html", "/index.html"},
      {"/../../etc/passwd", "/index.html"},
      {"/assets/main-AB12.js?v=1", "/assets/main-AB12.js"},
      {"/assets/main-AB12.js#top", "/assets/main-AB12.js"},
      {"assets/styles-CD34.css", "/assets/styles-CD34.css"},
      {"/assets/missing.js", "/index.html"},
      {"/NOTICE.html", "/index.html"},
  };
  for (const auto& row : table) EXPECT_EQ(store.resolve(row.request), row.served) << row.request;
}

TEST(AssetStore, WithoutIndexAnUnknownPathFindsNothing) {
  constexpr StoredPage only_notice[] = {{"/notice.html", 0, {}}};
  // With no /index.html to fall back on, the result is empty rather than some other page.
  EXPECT_EQ(AssetStore(only_notice).resolve("/other"), "");
}

TEST(AssetStore, ContentTypesFollowTheExtension) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html");
  EXPECT_EQ(content_type_for("/assets/styles-CL_EMtgF.css"), "text/css");
  EXPECT_EQ(content_type_for("/assets/main-BQ32Phu1.js"), "text/javascript");
  EXPECT_EQ(content_type_for("/assets/logo.png"), "application/octet-stream");
  // There is no dot, so html is the file's name here and not its extension.
  EXPECT_EQ(content_type_for("/html"), "application/octet-stream");
}

TEST(AssetStore, PercentDecodingKeepsBrokenEscapes) {
  EXPECT_EQ(percent_decode("%41%62"), "Ab");
  EXPECT_EQ(percent_decode("100%"), "100%");
  // zz is not hexadecimal and %4 has one digit, so both stay as written.
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
}

// The pages built into this program.
TEST(EmbeddedPages, EveryStoredFileDecompressesToItsRecordedSize) {
  if (!can_decompress_pages()) GTEST_SKIP() << "this build serves the stored streams as they are";
  const AssetStore store(embedded_pages());
  // An empty store would let the loop pass without checking anything.
  ASSERT_FALSE(store.pages().empty());
  for (const auto& page : store.pages()) {
    const auto body = decompress_page(page);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(body->size(), page.size) << page.key;
  }
}

TEST(EmbeddedPages, EntryDocumentsAndEveryFileTheyNameAreStored) {
  if (!can_decompress_pages()) GTEST_SKIP() << "this build serves the stored streams as they are";
  const AssetStore store(embedded_pages());
  for (const std::string_view entry : {"/index.html", "/notice.html", "/voice.html"}) {
    const auto* page = store.find(entry);
    ASSERT_NE(page, nullptr) << entry;
    const auto html = decompress_page(*page);
    ASSERT_TRUE(html);
    EXPECT_NE(html->find("<html lang=\"en\">"), std::string::npos) << entry;
    // Group 1 is the path inside the double quotes. Values that do not start with a slash, such as
    // relative paths, do not match and are not followed.
    const std::regex reference(R"re((?:src|href)="(/[^"]+)")re");
    for (std::sregex_iterator it(html->begin(), html->end(), reference), end; it != end; ++it) {
      EXPECT_NE(store.find((*it)[1].str()), nullptr) << entry << " names " << (*it)[1].str();
    }
  }
  const auto served = store.serve("/assets/../index.html");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->content_type, "text/html");
}

}  // namespace
}  // namespace velutrin::shell

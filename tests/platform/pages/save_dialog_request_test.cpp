// What a page's Save as asks of the system's dialog: its filters, the
// extension added to a plain name, the window that owns the dialog and the
// folder it starts in.
#include <gtest/gtest.h>

#include <string>

#include "platform/page_router.h"
#include "platform/save_file_name.h"
#include "tests/support/fake_host/fake_host.h"

namespace velutrin::platform {
namespace {

class SaveDialogRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.on_ui_thread = true;
    ASSERT_TRUE(host.create_window(testing::window_spec("screenshot_editor", true)));
  }

  std::string ask(std::string_view args_json) {
    std::string answer;
    route_page_message(PageMessageContext{host, grants, handler, [&answer](const PageLoad&, std::string frame) {
                                            answer = std::move(frame);
                                          },
                                          PageLoad{"screenshot_editor", 1}, {}},
                       R"({"kind":"window","id":3,"op":"save_file","args":)" + std::string(args_json) + "}");
    return answer;
  }

  testing::FakeHost host;
  PageGrants grants{{"screenshot_editor", {"save_file"}}};
  InvokeHandler handler = [](Invoke) { return false; };
};

TEST_F(SaveDialogRequestTest, ThePagesFiltersFolderAndOwnerReachTheDialog) {
  host.save_dialog_answer = "/home/me/Pictures/shot.png";
  const auto answer = ask(
      R"({"title":"Save as…","defaultPath":"/home/me/Pictures/Velutrin/velutrin_screen_01.png",)"
      R"("filters":[{"name":"PNG","extensions":["png"]}]})");
  EXPECT_EQ(answer, R"({"kind":"reply","id":3,"ok":true,"value":"/home/me/Pictures/shot.png"})");
  ASSERT_EQ(host.save_requests().size(), 1U);
  const auto request = host.save_requests().front();
  EXPECT_EQ(request.title, "Save as…");
  EXPECT_EQ(request.default_folder, "/home/me/Pictures/Velutrin");
  EXPECT_EQ(request.default_name, "velutrin_screen_01.png");
  EXPECT_EQ(request.filters, (std::vector<std::pair<std::string, std::string>>{{"PNG", "*.png"}}));
  EXPECT_EQ(request.default_extension, "png");
  EXPECT_EQ(request.owner_label, "screenshot_editor");
}

struct DefaultPathCase {
  const char* default_path;
  const char* folder;
  const char* name;
};

TEST_F(SaveDialogRequestTest, TheDefaultPathSplitsIntoTheStartFolderAndTheName) {
  const DefaultPathCase cases[] = {
      {"shot.png", "", "shot.png"},
      {R"(C:\\Users\\me\\Pictures\\Velutrin\\shot.png)", R"(C:\Users\me\Pictures\Velutrin)", "shot.png"},
      {R"(C:\\shot.png)", R"(C:\)", "shot.png"},
      {"/shot.png", "/", "shot.png"},
      {R"(\\\\server\\share\\Shots\\shot.png)", R"(\\server\share\Shots)", "shot.png"},
      {R"(\\\\server\\share\\shot.png)", R"(\\server\share\)", "shot.png"},
      {R"(\\\\?\\C:\\shot.png)", R"(\\?\C:\)", "shot.png"},
      {R"(\\\\?\\UNC\\server\\share\\shot.png)", R"(\\?\UNC\server\share\)", "shot.png"},
  };
  for (const auto& row : cases) {
    (void)ask(std::string(R"({"defaultPath":")") + row.default_path + R"("})");
    const auto request = host.save_requests().back();
    EXPECT_EQ(request.default_folder, row.folder) << row.default_path;
    EXPECT_EQ(request.default_name, row.name) << row.default_path;
  }
}

// Several extensions make one filter; patterns smuggled in as extensions
// are dropped rather than widening it.
TEST_F(SaveDialogRequestTest, FiltersTakeOnlyPlainExtensions) {
  (void)ask(R"({"filters":[{"name":"Images","extensions":["png","jpg","*","a;b",7]},{"name":"Bad"}]})");
  const auto request = host.save_requests().back();
  EXPECT_EQ(request.filters, (std::vector<std::pair<std::string, std::string>>{{"Images", "*.png;*.jpg"}}));
  EXPECT_EQ(request.default_extension, "png");
  (void)ask("{}");
  EXPECT_TRUE(host.save_requests().back().filters.empty());
  EXPECT_EQ(host.save_requests().back().default_extension, "");
}

TEST(DefaultExtension, IsAddedOnlyToANameWithoutOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/me/shot", "/home/me/shot.png"},
      {"/home/me/shot.", "/home/me/shot.png"},
      {"/home/me/shot.png", "/home/me/shot.png"},
      {"/home/me/shot.PNG", "/home/me/shot.PNG"},
      {"/home/me/shot.jpg", "/home/me/shot.jpg"},
      {"/home/me/.hidden", "/home/me/.hidden.png"},
      {"/home/me.d/shot", "/home/me.d/shot.png"},
      {R"(C:\Users\me\shot)", R"(C:\Users\me\shot.png)"},
  };
  for (const auto& [typed, saved] : cases) EXPECT_EQ(with_default_extension(typed, "png"), saved) << typed;
  EXPECT_EQ(with_default_extension("/home/me/shot", ""), "/home/me/shot");
}

}  // namespace
}  // namespace velutrin::platform

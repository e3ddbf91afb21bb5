// The settings page's word preview: scores and reasons.
#include "autoswitch/word_preview.h"

#include <gtest/gtest.h>

#include "fixture_dictionaries.h"

namespace velutrin::autoswitch {
namespace {

TEST(WordPreview, JudgesLikeTheLiveDecisionAndScoresBothForms) {
  const auto snapshot = testing::fixture_snapshot();
  const WordPreview ghbdtn = preview_word(*snapshot, "  ghbdtn ");
  EXPECT_EQ(ghbdtn, (WordPreview{"ghbdtn", "en", "привет", "ru", true, false, false, false, true, -19, 81,
                                 "would_auto_switch"}));
  const WordPreview hello = preview_word(*snapshot, "hello");
  EXPECT_TRUE(hello.in_en_dict);
  EXPECT_EQ(hello.word_score, 81);
  EXPECT_EQ(hello.converted, "руддщ");
  EXPECT_EQ(hello.converted_score, 20);
  EXPECT_EQ(hello.reason, "would_keep_layout");
  EXPECT_EQ(preview_word(*snapshot, "ls").reason, "would_keep_layout");
  const WordPreview mixed = preview_word(*snapshot, "[jhjij");
  EXPECT_EQ(mixed.detected_lang, "mixed");
  EXPECT_EQ(mixed.converted, "хорошо");
  EXPECT_EQ(mixed.converted_score, 81);
  EXPECT_EQ(mixed.word_score, 0);
  EXPECT_EQ(mixed.reason, "mixed_or_unknown_script");
  EXPECT_EQ(preview_word(*snapshot, "123").reason, "no_conversion");
  EXPECT_EQ(preview_word(*snapshot, "   "), (WordPreview{"", "other", "", "other", false, false, false, false, false,
                                                         0, 0, "empty_word"}));
}

TEST(WordPreview, ScoreTable) {
  const auto snapshot = testing::fixture_snapshot();
  struct Row {
    std::string_view text;
    Language language;
    std::int32_t score;
  };
  for (const Row& row : std::vector<Row>{{"jjjj", Language::en, -37},
                                         {"вздрогнуть", Language::ru, 40},
                                         {"a", Language::en, 50},
                                         {"q", Language::en, 5},
                                         {"my", Language::en, 54},
                                         {"zz", Language::en, 3},
                                         {"бвгджз", Language::ru, -41},
                                         {"Hello, world", Language::en, 40},
                                         {"", Language::en, 0}}) {
    EXPECT_EQ(score_word_plausibility(*snapshot, row.text, row.language), row.score) << row.text;
  }
  // A known word earns the dictionary's 45 on top.
  const auto known = testing::fixture_snapshot({{}, {"вздрогнуть"}});
  EXPECT_EQ(score_word_plausibility(*known, "вздрогнуть", Language::ru), 85);
}

TEST(WordPreview, RecordFieldsInOrder) {
  const auto snapshot = testing::fixture_snapshot();
  EXPECT_EQ(to_json(preview_word(*snapshot, "ghbdtn")).dump(),
            R"({"word":"ghbdtn","detected_lang":"en","converted":"привет","converted_lang":"ru",)"
            R"("should_auto_switch":true,"in_en_dict":false,"in_ru_dict":false,"converted_in_en_dict":false,)"
            R"("converted_in_ru_dict":true,"word_score":-19,"converted_score":81,"reason":"would_auto_switch"})");
}

}  // namespace
}  // namespace velutrin::autoswitch

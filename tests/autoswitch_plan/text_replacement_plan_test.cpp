#include "autoswitch_plan/text_replacement_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velutrin::autoswitch_plan {
namespace {

struct PlanCase {
  std::string name;
  std::vector<TextReplacementRule> rules;
  std::string typed;
  std::optional<std::string> replacement;  // nothing: no plan
  std::string winning_target{};
};

class TextReplacementPlanTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(TextReplacementPlanTable, PlansTheExpectedReplacement) {
  const PlanCase& row = GetParam();
  const std::optional<TextReplacementPlan> plan = plan_text_replacement(row.typed, row.rules);
  if (!row.replacement) {
    EXPECT_FALSE(plan.has_value());
    return;
  }
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->replacement, *row.replacement);
  if (!row.winning_target.empty()) {
    EXPECT_EQ(plan->rule.target, row.winning_target);
  }
}

const TextReplacementRule brb{true, "brb", "be right back"};

INSTANTIATE_TEST_SUITE_P(
    Rules, TextReplacementPlanTable,
    ::testing::Values(
        PlanCase{"WholeWordWithTab", {brb}, "brb", "be right back"},
        PlanCase{"SpaceKeptAfterTarget", {brb}, "brb ", "be right back "},
        PlanCase{"SuffixInsideWord", {brb}, "okbrb ", "okbe right back "},
        PlanCase{"LongerSourceWins", {{true, "rb", "RB"}, brb}, "brb ", "be right back ", "be right back"},
        PlanCase{"LongerSourceWinsWhateverTheOrder", {brb, {true, "rb", "RB"}}, "brb ", "be right back "},
        PlanCase{"LaterDuplicateWins", {brb, {true, "brb", "bye"}}, "brb ", "bye ", "bye"},
        PlanCase{"DisabledRuleNeverMatches", {{false, "brb", "x"}}, "brb ", std::nullopt},
        PlanCase{"RuleCaseIgnored", {{true, "BRB", "be right back"}}, "brb ", "be right back "},
        PlanCase{"TypedCaseIgnoredTargetAsStored", {brb}, "Brb ", "be right back "},
        PlanCase{"OneCharacterRuleWithTab", {{true, "a", "α"}}, "banana", "bananα"},
        PlanCase{"OneCharacterRuleNotBeforeSpace", {{true, "a", "α"}}, "banana ", std::nullopt},
        PlanCase{"SourceEndingInDelimiterConsumesIt", {{true, "brb!", "be right back"}}, "brb!", "be right back"},
        PlanCase{"NoMatch", {brb}, "hello ", std::nullopt},
        PlanCase{"BlankSourceNeverMatches", {{true, "  ", "junk"}}, "hello ", std::nullopt},
        PlanCase{"EmptySourceNeverMatches", {{true, "", "junk"}}, "hello ", std::nullopt},
        PlanCase{"PaddedSourceCutsOnlyTheMatch", {{true, " brb", "be right back"}}, "okbrb ", "okbe right back "},
        PlanCase{"CyrillicCaseIgnored", {{true, "спс", "спасибо"}}, "СПС ", "спасибо "},
        PlanCase{"NoRules", {}, "brb ", std::nullopt}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace velutrin::autoswitch_plan

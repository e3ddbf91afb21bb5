#include "autoswitch_plan/zhe_to_colon_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velutrin::autoswitch_plan {
namespace {

struct ZheCase {
  std::string word;
  std::string delimiter;
  std::optional<std::string> replacement;
};

class ZheToColonTable : public ::testing::TestWithParam<ZheCase> {};

TEST_P(ZheToColonTable, PlansColonOnlyBeforeSpaceOrParenthesis) {
  const ZheCase& row = GetParam();
  EXPECT_EQ(plan_zhe_to_colon(row.word, row.delimiter), row.replacement);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZheToColonTable,
                         ::testing::Values(ZheCase{"ПримерЖ", " ", "Пример: "},
                                           ZheCase{"ПримерЖ", "(", "Пример:("},
                                           ZheCase{"ПримерЖ", ")", "Пример:)"},
                                           ZheCase{"ПримерЖ", ",", std::nullopt},
                                           ZheCase{"ПримерЖ", "", std::nullopt},
                                           ZheCase{"ПримерЖ", "  ", std::nullopt},
                                           ZheCase{"Примерж", " ", std::nullopt},
                                           ZheCase{"Ж", " ", ": "},
                                           ZheCase{"", " ", std::nullopt},
                                           ZheCase{"два словаЖ", " ", std::nullopt}));

}  // namespace
}  // namespace velutrin::autoswitch_plan

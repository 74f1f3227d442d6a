#include "base/translate.h"

#include <gtest/gtest.h>

namespace {

TEST(Translate, GermanTextsStandAsTheyAreAndValuesFillTheirPlaces) {
  EXPECT_STREQ(kernel::Tr("Abbruch"), "Abbruch");
  EXPECT_EQ(kernel::TrArgs("aus %1 Verfinsterungen", {"12"}), "aus 12 Verfinsterungen");
  EXPECT_EQ(kernel::TrArgs("%2 vor %1", {"a", "b"}), "b vor a");
  EXPECT_EQ(kernel::TrArgs("100 % und %9", {"x"}), "100 % und %9");  // no value: left as written
  EXPECT_EQ(kernel::TrArgs("%1%1", {"ab"}), "abab");
  EXPECT_EQ(kernel::TrArgs("Ende %", {}), "Ende %");
}

}  // namespace

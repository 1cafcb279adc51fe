// SPDX-License-Identifier: MIT
#include "bounded.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "bounded_printing.h"
#include "failure.h"

namespace tunetab {
namespace {

TEST(BoundedText, KeepsWhatFitsAndRemembersTheRest) {
  BoundedText<5> text("ab");
  text += "cd";
  EXPECT_FALSE(text.truncated());
  text.append("efg");
  EXPECT_EQ(text, "abcde");
  EXPECT_TRUE(text.truncated());
  EXPECT_EQ(std::string(text.c_str()), "abcde");  // NUL-terminated at capacity
  text.push_back('x');
  EXPECT_EQ(text.size(), 5U);
  text.pop_back();
  EXPECT_EQ(std::string(text.c_str()), "abcd");
  text.clear();
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(text.truncated());
}

TEST(BoundedText, AppendsIntegersInDecimal) {
  BoundedText<64> text;
  AppendDecimal(text, std::numeric_limits<std::int64_t>::min()).append(" ");
  AppendDecimal(text, std::numeric_limits<std::uint64_t>::max()).append(" ");
  AppendDecimal(text, 0);
  EXPECT_EQ(text, "-9223372036854775808 18446744073709551615 0");
}

TEST(BoundedList, StopsAtItsCapacity) {
  BoundedList<int, 2> list;
  list.push_back(1);
  list.push_back(2);
  EXPECT_TRUE(list.full());
  EXPECT_FALSE(list.truncated());
  list.push_back(3);
  EXPECT_TRUE(list.truncated());
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list.back(), 2);
  int sum = 0;
  for (const int item : list) sum += item;
  EXPECT_EQ(sum, 3);
}

}  // namespace
}  // namespace tunetab

/*
 * Checks upper-casing of ASCII letters and high bytes; a high byte may become a plain letter, as
 * 0x82 does, or stay unchanged.
 */
#include "pictures/upper_case.h"

#include <gtest/gtest.h>

namespace zantoria {
namespace {

TEST(UpperCase, MapsLettersAndTheHighTable) {
  EXPECT_EQ(UpperCase("readme.txt"), "README.TXT");
  EXPECT_EQ(UpperCaseByte(0x81), 0x9A);
  EXPECT_EQ(UpperCaseByte(0x82), 'E');
  EXPECT_EQ(UpperCaseByte(0xA4), 0xA5);
  EXPECT_EQ(UpperCaseByte(0x80), 0x80);
  EXPECT_EQ(UpperCaseByte(0xA6), 0xA6);  // beyond the table: unchanged
  EXPECT_EQ(UpperCaseByte('{'), '{');
}

}  // namespace
}  // namespace zantoria

#include "common/number_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/sjis.h"

namespace kolvex {
namespace {

TEST(ReadNumber, ReadsTheLeadingNumber) {
  struct C {
    const char* text;
    double value;
  } cases[] = {{"10.Y5.", 10},         {"-.5", -0.5}, {"1.2.3", 1.2}, {"1E2", 100},
               {"1D2", 100},           {"*1", 0},     {"", 0},        {"abc", 0},
               {"12abc", 12},          {" 1 2 ", 12}, {"+7", 7},      {"-1", -1},
               {"-1.0", -1},           {"1E", 1},     {"1e2", 1},     {"0.05", 0.05},
               {"16776960", 16776960}, {"1E999", 0},  {"1E-999", 0},  {"7237.5", 7237.5}};
  for (const C& c : cases) EXPECT_DOUBLE_EQ(read_number(c.text), c.value) << c.text;
}

TEST(ReadNumber, TenThousandDigitsReadWithoutOverflowOrHang) {
  std::string big = "1" + std::string(10000, '0');
  EXPECT_EQ(read_number(big), 0);  // not finite
  std::string small = "0." + std::string(10000, '0') + "1";
  EXPECT_EQ(read_number(small), 0);
  std::string long_fraction = "1." + std::string(10000, '5');
  EXPECT_NEAR(read_number(long_fraction), 1.5555555555, 1e-9);
}

TEST(FormatFixed, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(format_fixed(1.5, 2), "1.50");
  EXPECT_EQ(format_fixed(2.5, 0), "3");
  EXPECT_EQ(format_fixed(-2.5, 0), "-3");
  EXPECT_EQ(format_fixed(1.0005, 3), "1.001");
  EXPECT_EQ(format_fixed(0.0004, 3), "0.000");
  EXPECT_EQ(format_fixed(-0.0004, 3), "0.000");
  EXPECT_EQ(format_fixed(25, 3), "25.000");
  EXPECT_EQ(format_fixed(5, 0, 2), "05");
  EXPECT_EQ(format_fixed(-5, 0, 2), "-05");
  EXPECT_EQ(format_fixed(123, 0, 2), "123");
  EXPECT_EQ(format_fixed(0.4, 0, 1, true), "");
  EXPECT_EQ(format_fixed(99.96, 1), "100.0");
}

TEST(FormatFixed, WholeNumbers) {
  struct Row {
    double v;
    int decimals, min_digits;
    bool optional;
    const char* shown;
  };
  const Row rows[] = {
      {0, 0, 1, false, "0"},
      {-0.0, 2, 1, false, "0.00"},
      {0, 1, 1, true, ".0"},
      {0, 0, 2, false, "00"},
      {300, 0, 1, true, "300"},
      {-7, 0, 3, false, "-007"},
      {1500, 3, 1, false, "1500.000"},
      {999999999999999, 0, 1, false, "999999999999999"},
      {-999999999999999, 1, 1, false, "-999999999999999.0"},
      // 16 digits: only 15 are significant, the rest is rounded off
      {1e15, 0, 1, false, "1000000000000000"},
      {1234567890123456, 0, 1, false, "1234567890123460"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(format_fixed(r.v, r.decimals, r.min_digits, r.optional), r.shown) << r.v;
}

TEST(RoundEven, HalvesGoToEven) {
  EXPECT_EQ(round_even(12.5), 12);
  EXPECT_EQ(round_even(13.5), 14);
  EXPECT_EQ(round_even(-0.5), 0);
  EXPECT_EQ(round_even(1e300), 2147483647);
  EXPECT_EQ(round_even(NAN), 0);
}

TEST(FormatGeneral, WritesWhatReadsBack) {
  EXPECT_EQ(format_general(14595, 7), "14595");
  EXPECT_EQ(format_general(-30, 15), "-30");
  EXPECT_EQ(format_general(0.05, 15), "0.05");
  EXPECT_EQ(format_general(7237.5, 15), "7237.5");
  EXPECT_EQ(format_general(16776960, 15), "16776960");
  for (double v : {1.5e-5, 1e20, -3.25e-12, 0.1 + 0.2}) {
    EXPECT_EQ(read_number(format_general(v, 17)), v) << format_general(v, 17);
  }
}

TEST(Sjis, KeyNamesHaveTheirFileBytes) {
  EXPECT_EQ(utf8_to_sjis("ｴﾃﾞｨﾀ"), "\xB4\xC3\xDE\xA8\xC0");
  EXPECT_EQ(utf8_to_sjis("ﾌｫﾙﾀﾞ"), "\xCC\xAB\xD9\xC0\xDE");
  EXPECT_EQ(utf8_to_sjis("ﾌｨﾙﾀ"), "\xCC\xA8\xD9\xC0");
  EXPECT_EQ(utf8_to_sjis("旋盤"), "\x90\xF9\x94\xD5");
  EXPECT_EQ(utf8_to_sjis("時間表示"), "\x8E\x9E\x8A\xD4\x95\x5C\x8E\xA6");
  EXPECT_EQ(utf8_to_sjis("半径指定"), "\x94\xBC\x8C\x61\x8E\x77\x92\xE8");
  EXPECT_EQ(sjis_to_utf8("\x87\x40\xED\x40\xFA\x40"), "①纊ⅰ");
  EXPECT_EQ(sjis_to_utf8("\x80\xA0\xFD"), "\uFFFD\uFFFD\uFFFD");
}

TEST(Utf8Prefix, CountsCharacters) {
  EXPECT_EQ(utf8_prefix("あいうえお", 2), "あい");
  EXPECT_EQ(utf8_prefix("abc", 5), "abc");
}

}  // namespace
}  // namespace kolvex

// The findings record: lines numbered from offsets, blocks cut by
// characters, and the bound on what is kept.
#include "interpreter/findings.h"

#include <gtest/gtest.h>

namespace kolvex {
namespace {

TEST(Findings, LinesAreNumberedFromOffsetsInAnyOrder) {
  const std::string file = "G00X0\nG01X1\n\nG02X2\nM30";
  Findings f;
  // added out of file order, two on one line, one past the end
  f.add(13, Severity::warning, "b", "m", "G02X2");
  f.add(0, Severity::error, "a", "m", "G00X0");
  f.add(6, Severity::info, "c", "m", "G01X1");
  f.add(15, Severity::info, "d", "m", "G02X2");
  f.add(999, Severity::info, "e", "m", "");
  f.number_lines(file);
  std::vector<std::size_t> lines;
  for (const Finding& x : f.kept()) lines.push_back(x.line);
  EXPECT_EQ(lines, (std::vector<std::size_t>{4, 1, 2, 4, 5}));
  EXPECT_EQ(f.count(Severity::info), 3);
  EXPECT_EQ(f.total(), 5);
}

TEST(Findings, BlockIsCutToSixtyFourCharactersNotBytes) {
  std::string block;
  for (int i = 0; i < 70; ++i) block += "あ";  // three bytes each
  Findings f;
  f.add(0, Severity::info, "x", "m", block);
  EXPECT_EQ(f.kept()[0].block.size(), 64u * 3);
}

TEST(Findings, PastTheLimitOnlyCountsPerCode) {
  Findings f;
  for (std::size_t i = 0; i < Findings::kept_limit + 5; ++i)
    f.add(i, Severity::warning, i % 2 ? "odd" : "even", "m", "");
  EXPECT_EQ(f.kept().size(), Findings::kept_limit);
  EXPECT_EQ(f.count(Severity::warning), static_cast<long long>(Findings::kept_limit + 5));
  EXPECT_EQ(f.dropped().at("even"), 3);
  EXPECT_EQ(f.dropped().at("odd"), 2);
  f.clear();
  EXPECT_TRUE(f.kept().empty());
  EXPECT_EQ(f.total(), 0);
}

}  // namespace
}  // namespace kolvex

// The trace's text, formatted on other threads, against the same records
// written directly with std::to_chars on this one.
#include "cli/trace_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

namespace kolvex {
namespace {

std::string direct(double v) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Enough records for many pieces: numbers of every shape (the bits of a
// simple generator, so NaNs, denormals and huge values come up too), text
// with NULs and with the byte that marks a number right after a NUL, and
// integers. Both sides get the same calls.
void fill(TraceText* t, std::string* expected, int records) {
  const double fixed[] = {0.0,
                          -0.0,
                          1e5,
                          100000.5,
                          -22128.328214597233,
                          std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::infinity(),
                          std::nan("")};
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < records; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    double random;
    std::memcpy(&random, &x, sizeof random);
    const double v = i % 3 == 0   ? fixed[i % 9]
                     : i % 3 == 1 ? random
                                  : static_cast<double>(x % 100000) / 8;
    const long long n = static_cast<long long>(x % 2000001) - 1000000;
    std::string words = "rec ";
    if (i % 50 == 0) words += std::string("a\0nb\0", 5);
    if (t) {
      t->text(words);
      t->number(v);
      t->put(' ');
      t->integer(n);
      if (i % 70 == 0) t->put('\0');
      t->literal(" end");
      t->put('\n');
      t->spill();
    } else {
      *expected += words + direct(v) + ' ' + std::to_string(n);
      if (i % 70 == 0) expected->push_back('\0');
      *expected += " end\n";
    }
  }
}

TEST(TraceText, PiecesFormattedElsewhereGiveTheDirectTextInOrder) {
  std::string expected;
  fill(nullptr, &expected, 200000);
  ASSERT_GT(expected.size(), 4u << 20);  // many pieces
  for (unsigned workers : {0u, 1u, 3u, 8u}) {
    std::ostringstream out;
    {
      TraceText t(out, workers);
      fill(&t, nullptr, 200000);
    }  // the rest is written at the end
    EXPECT_TRUE(out.str() == expected) << "workers " << workers;
  }
}

TEST(TraceText, FlushWritesEverythingSoFar) {
  std::ostringstream out;
  TraceText t(out, 2);
  t.literal("time ");
  t.number(0.1);
  t.put('\n');
  t.flush();
  EXPECT_EQ(out.str(), "time 0.1\n");
  t.text(std::string_view("\0n", 2));
  t.flush();
  EXPECT_EQ(out.str(), std::string("time 0.1\n\0n", 11));
}

}  // namespace
}  // namespace kolvex

#include "interpreter/block_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>

#include "harness.h"

namespace kolvex {
namespace {

struct WordCase {
  const char* block;
  char letter;
  bool given;
  double value;
};

class WordValueTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordValueTest, ReadsAsTheRulesSay) {
  const WordCase& c = GetParam();
  Word w = word_value(c.block, c.letter);
  EXPECT_EQ(w.given, c.given) << c.block << " " << c.letter;
  if (c.given) {
    EXPECT_DOUBLE_EQ(w.value, c.value) << c.block << " " << c.letter;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WordValueTest,
    ::testing::Values(
        WordCase{"N10G01X10.Y-5.F200", 'G', true, 1},
        WordCase{"N10G01X10.Y-5.F200", 'X', true, 10000},
        WordCase{"N10G01X10.Y-5.F200", 'Y', true, -5000},
        WordCase{"N10G01X10.Y-5.F200", 'F', true, 200}, WordCase{"X10", 'X', true, 10},
        WordCase{"X.5", 'X', true, 500}, WordCase{"X-.5", 'X', true, -500},
        WordCase{"X-0.25", 'X', true, -250}, WordCase{"M30.", 'M', true, 30000},
        WordCase{"G01X", 'X', true, 0}, WordCase{"G01X10.(Y20.)", 'Y', false, 0},
        WordCase{"G01X10.(A)(Y20.)", 'Y', true, 20000}, WordCase{"(Y20.", 'Y', false, 0},
        WordCase{"G01X10.D1", 'X', true, 10000}, WordCase{"D1X10.D2", 'X', true, 1000000},
        WordCase{"(D)X10.D2", 'X', true, 1000000}, WordCase{"G01X10.D1", 'D', true, 1},
        WordCase{"G90G01X0", 'G', true, 90}, WordCase{"x10.", 'X', false, 0},
        WordCase{"X1\t.5", 'X', true, 1.5}, WordCase{"M98P1000L3", 'M', true, 98},
        WordCase{"M98P1000L3", 'P', true, 1000}, WordCase{"M98P1000L3", 'L', true, 3},
        WordCase{"X1E2", 'X', true, 1}, WordCase{"EX1E2", 'X', true, 100},
        WordCase{"X1.2.3", 'X', true, 1200}, WordCase{"X*1", 'X', true, 0},
        WordCase{"(コメントX)X5.", 'X', true, 5000}, WordCase{"EX1E999", 'X', true, 0},
        WordCase{"EX1E-999", 'X', true, 0}, WordCase{"EX1.E306", 'X', true, 0},
        WordCase{"X1E999", 'X', true, 1}, WordCase{"Z-1.E1", 'Z', true, -1000}));

TEST(CodeTest, FindsSubstringsOutsideTheFirstComment) {
  EXPECT_EQ(code_test("M98P1000L3", "M98P"), 1u);
  EXPECT_GT(code_test("N10G90", "G90"), 0u);
  EXPECT_GT(code_test("M990", "M99"), 0u);
  EXPECT_EQ(code_test("(G90)G01", "G90"), 0u);
  EXPECT_EQ(code_test("(G90)G01G90", "G90"), 9u);
  EXPECT_EQ(code_test("(unclosed G90", "G90"), 0u);
  // positions count characters, not bytes
  EXPECT_EQ(code_test("あいG90", "G90"), 3u);
}

TEST(CodeTest, KnownCodesInOnePassAgreeWithTheSearch) {
  static const char* const names[] = {"M98P", "M99", "G7",  "G8",  "G32", "G50", "G90",
                                      "G91",  "G92", "G94", "G96", "G97", "G98", "G99"};
  // Every block of up to five characters over an alphabet of the codes'
  // characters, a comment's parentheses and a multi-byte character.
  const std::string alphabet[] = {"G", "M", "9", "8", "0", "P", "7", "(", ")", "3", "2", "5", "あ"};
  std::vector<std::string> blocks{""};
  for (int len = 0; len < 5; ++len) {
    const std::size_t from = blocks.size();
    for (std::size_t i = 0; i < from; ++i)
      if (blocks[i].size() >= static_cast<std::size_t>(len))
        for (const auto& a : alphabet) blocks.push_back(blocks[i] + a);
  }
  for (const std::string& text : blocks) {
    const Block b(text);
    for (unsigned c = 0; c < static_cast<unsigned>(Block::Code::count); ++c)
      ASSERT_EQ(b.has(static_cast<Block::Code>(c)), b.code_test(names[c]) > 0)
          << text << " " << names[c];
  }
}

struct ReadCase {
  std::string bytes;
  std::vector<std::pair<std::string, bool>> blocks;
};

class ReadBlockTest : public ::testing::TestWithParam<ReadCase> {};

std::vector<std::pair<std::string, bool>> read_all(ProgramFile& f) {
  std::vector<std::pair<std::string, bool>> got;
  std::string text;
  for (int guard = 0; guard < 100; ++guard) {
    bool at_end = f.read_block(text);
    got.emplace_back(text, at_end);
    if (at_end) break;
  }
  return got;
}

std::filesystem::path written(const std::string& bytes) {
  static int serial = 0;
  const auto path =
      std::filesystem::temp_directory_path() /
      ("kolvex_read_" + std::to_string(::getpid()) + "_" + std::to_string(++serial) + ".nc");
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST_P(ReadBlockTest, SplitsLinesAndReportsTheEnd) {
  ProgramFile f;
  f.open_bytes(GetParam().bytes);
  EXPECT_EQ(read_all(f), GetParam().blocks);
}

// The same file read from disk, copied (as the window reads it) and mapped
// (as the command line does), then a copy of the mapped file after the
// mapping is gone.
TEST_P(ReadBlockTest, FromDiskCopiedOrMappedAlike) {
  const auto path = written(GetParam().bytes);
  for (bool map : {false, true}) {
    ProgramFile f;
    f.set_mapping(map);
    ASSERT_TRUE(f.open(path.string()));
    EXPECT_EQ(f.mapped(), map && !GetParam().bytes.empty());
    ProgramFile copy = f;
    EXPECT_EQ(read_all(f), GetParam().blocks) << "mapped " << map;
    f.close();
    EXPECT_FALSE(copy.mapped());
    EXPECT_EQ(read_all(copy), GetParam().blocks) << "copy, mapped " << map;
  }
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadBlockTest,
    ::testing::Values(ReadCase{"O1\nM30", {{"O1", false}, {"M30", true}}},
                      ReadCase{"O1\nM30\n", {{"O1", false}, {"M30", true}}},
                      ReadCase{"O1\nM30\n\x1a", {{"O1", false}, {"M30", false}, {"", true}}},
                      ReadCase{"", {{"", true}}},
                      ReadCase{"  \r \r\nG01 X10. Y5.\r\n", {{"", false}, {"G01X10.Y5.", true}}},
                      ReadCase{"G01\tX1\n", {{"G01\tX1", true}}},
                      // Shift-JIS comment decoded; full-width space kept
                      ReadCase{"(\x83\x65\x83\x58\x83\x67)\x81\x40X1\n",
                               {{"(テスト)\u3000X1", true}}},
                      // an invalid sequence becomes U+FFFD and the line goes on
                      ReadCase{"X1\x81 Y2\n", {{"X1\uFFFDY2", true}}}));

// The block prepared while its line is read, where the scan reads most
// numbers itself, answers as the block prepared on the text afterwards,
// and as the number reading on the text, to the bit: lines where the
// number ends plainly, and lines where blanks, an exponent, a masked D or
// E, a sign or a comment decide.
TEST(ReadBlock, PreparedWhileReadAnswersAsTheText) {
  const std::string lines[] = {"N10 G01 X10. Y-5. F200",
                               "G1 X27.166 Y58.325",
                               "X1 2.5 Y3",
                               "X1 .5",
                               "X- 5.",
                               "X+.5",
                               "X+1.5Y-.5",
                               "X1-2.",
                               "X1.2.3",
                               "D1X10.D2",
                               "(D)X10.D2",
                               "X1E2",
                               "EX1E2",
                               "X1D2E3",
                               "E1.5D2",
                               "X1E5E6",
                               "X1\t.5",
                               "X12345678901234567.",
                               "X123456789012345",
                               "X0.000000000000001",
                               "X-0.",
                               "X-",
                               "X",
                               "G01X10.(Y20.)Y3.",
                               "(Y20.",
                               "(\x83\x65)X5.Y(D)1.",
                               "X1\x81 Y2",
                               "M98P1000L3",
                               "G90G91G92G94G96G97G98G99G7G8G32G50M99M98P1",
                               "G9G90M9M99",
                               "X1E999",
                               "EX1.E306",
                               "Z-1.E1",
                               "X1*2.",
                               "X1/2.",
                               "X1,2.",
                               "x1.X2.",
                               "X1\r2.\x1a",
                               "X1.(",
                               "X1(",
                               "S +2",
                               "O+ 3000",
                               "X1 +2.",
                               "X -5.",
                               "X\r.5",
                               "G0G0G0G0G0G0G0G0G0G0G0G0G0G0G0G0G0G90",
                               "Y1.E",
                               "Y1.D",
                               "D1.E",
                               "E1.D"};
  for (const std::string& line : lines) {
    ProgramFile f;
    f.open_bytes(line + "\n" + line);
    std::string text, plain;
    Block b;
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(f.read_block(text, b), k == 1);
      ProgramFile g;
      g.open_bytes(line);
      g.read_block(plain);
      ASSERT_EQ(text, plain) << line;
      ASSERT_EQ(b.text(), plain) << line;
      const Block a(plain);
      for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const Word x = b.word_value(letter), y = a.word_value(letter), z = a.word_read(letter);
        EXPECT_EQ(x.given, z.given) << line << " " << letter;
        EXPECT_EQ(y.given, z.given) << line << " " << letter;
        EXPECT_EQ(std::memcmp(&x.value, &z.value, sizeof(double)), 0)
            << line << " " << letter << " " << x.value << " " << z.value;
        EXPECT_EQ(std::memcmp(&y.value, &z.value, sizeof(double)), 0)
            << line << " " << letter << " " << y.value << " " << z.value;
      }
      for (unsigned c = 0; c < static_cast<unsigned>(Block::Code::count); ++c)
        EXPECT_EQ(b.has(static_cast<Block::Code>(c)), a.has(static_cast<Block::Code>(c))) << line;
      for (const char* code : {"G90", "M98P", "X", "1.", "(", "G0"})
        EXPECT_EQ(b.code_test(code), a.code_test(code)) << line << " " << code;
    }
  }
}

// Lines prepared ahead on worker threads give the blocks the reader gives,
// chunk sizes from one line to many, with calls away and back, a jump on
// within a chunk and beyond (after which the workers start again from
// where the reading goes on), and lines longer than a chunk.
TEST(ReadBlock, PreparedAheadGivesTheReadersBlocks) {
  std::string file;
  for (int k = 0; k < 400; ++k) {
    file += "N" + std::to_string(k) + " G01 X" + std::to_string(k % 37) + ". Y-" +
            std::to_string(k % 11) + ".5 F200";
    if (k % 13 == 0) file += " (\x83\x65 D1) E2";
    if (k % 97 == 0) file += std::string(700, ' ') + "Z1.";
    file += k % 5 == 0 ? "\r\n" : "\n";
  }
  struct Move {
    int at;          // before the at-th read
    std::size_t to;  // the position to go to
    bool and_back;   // a call: one line there, then back
  };
  const std::vector<Move> moves = {{10, 0, true},     {20, 5000, true},  {30, 2000, false},
                                   {50, 2100, false}, {60, 9000, false}, {70, 100, true},
                                   {200, 100, false}, {250, 3, true}};
  for (unsigned workers : {1u, 3u}) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{64}, std::size_t{1000}}) {
      ProgramFile plain, ahead;
      plain.open_bytes(file);
      ahead.open_bytes(file);
      ahead.set_prefetch(workers, chunk, 16);
      ahead.start_prefetch();
      std::string t1, t2;
      Block b1, b2;
      std::size_t m = 0;
      for (int read = 0; read < 2000; ++read) {
        std::size_t back = std::string::npos;
        if (m < moves.size() && moves[m].at == read) {
          if (moves[m].and_back) back = plain.position();
          plain.set_position(moves[m].to);
          ahead.set_position(moves[m].to);
          ++m;
        }
        const bool end = plain.read_block(t1, b1);
        ASSERT_EQ(ahead.read_block(t2, b2), end);
        ASSERT_EQ(t1, t2) << workers << " " << chunk << " " << read;
        ASSERT_EQ(ahead.position(), plain.position());
        for (char letter : {'N', 'G', 'X', 'Y', 'Z', 'F', 'D', 'E'}) {
          const Word x = b1.word_value(letter), y = b2.word_value(letter);
          ASSERT_EQ(x.given, y.given) << t1 << " " << letter;
          ASSERT_EQ(std::memcmp(&x.value, &y.value, sizeof(double)), 0) << t1 << " " << letter;
        }
        ASSERT_EQ(b1.code_test("G01"), b2.code_test("G01"));
        if (back != std::string::npos) {
          plain.set_position(back);
          ahead.set_position(back);
        } else if (end) {
          break;
        }
      }
      ahead.stop_prefetch();
    }
  }
}

TEST(ReadBlock, PositionCanBeSavedAndSetBack) {
  ProgramFile f;
  f.open_bytes("A\nB\nC\n");
  std::string t;
  f.read_block(t);
  std::size_t saved = f.position();
  f.read_block(t);
  EXPECT_EQ(t, "B");
  f.set_position(saved);
  f.read_block(t);
  EXPECT_EQ(t, "B");
  f.set_position(0);
  f.read_block(t);
  EXPECT_EQ(t, "A");
}

// The bytes read ahead for the program named at the window's start are
// taken by the first open of that path while the file is as it was read;
// a file written since, or another path, is read anew.
TEST(ProgramFileReadAhead, TakenOnlyWhileTheFileIsAsItWasRead) {
  const std::string path = test::write_file("ahead.nc", "G01X1.\n");
  auto offer = [](ProgramFile& f, ReadAhead a) {
    std::promise<ReadAhead> p;
    p.set_value(std::move(a));
    f.offer_read_ahead(p.get_future());
  };
  std::string line;
  Block b;
  {
    // The bytes offered stand for the file (they are not read again).
    ReadAhead a = read_ahead(path);
    ASSERT_EQ(a.result, ReadResult::ok);
    a.copy = FileCopy::holding("G01X2.\n");
    ProgramFile f;
    offer(f, std::move(a));
    ASSERT_TRUE(f.open(path));
    f.read_block(line, b);
    EXPECT_EQ(line, "G01X2.");
    // Taken once: the next open reads the file.
    ASSERT_TRUE(f.open(path));
    f.read_block(line, b);
    EXPECT_EQ(line, "G01X1.");
  }
  {
    // Another path: the offer is left and the file read.
    ReadAhead a = read_ahead(path);
    a.copy = FileCopy::holding("G01X2.\n");
    const std::string other = test::write_file("ahead-other.nc", "G01X3.\n");
    ProgramFile f;
    offer(f, std::move(a));
    ASSERT_TRUE(f.open(other));
    f.read_block(line, b);
    EXPECT_EQ(line, "G01X3.");
  }
  {
    // Written since it was read (another size, and another time).
    ReadAhead a = read_ahead(path);
    a.copy = FileCopy::holding("G01X2.\n");
    test::write_file("ahead.nc", "G01X4.Y5.\n");
    ProgramFile f;
    offer(f, std::move(a));
    ASSERT_TRUE(f.open(path));
    f.read_block(line, b);
    EXPECT_EQ(line, "G01X4.Y5.");
  }
  {
    // Changed while it was read: not taken.
    ReadAhead a = read_ahead(path);
    a.after.modified_ns += 1;
    a.copy = FileCopy::holding("G01X2.\n");
    ProgramFile f;
    offer(f, std::move(a));
    ASSERT_TRUE(f.open(path));
    f.read_block(line, b);
    EXPECT_EQ(line, "G01X4.Y5.");
  }
}

// A large file is read into memory of its own: the same lines, to the
// last one without a line feed, as the same bytes given whole.
TEST(ProgramFileLarge, ReadsTheSameLinesAsItsBytesGivenWhole) {
  std::string program;
  for (int i = 0; program.size() < (std::size_t{5} << 20); ++i)
    program += "N" + std::to_string(i) + "G01X" + std::to_string(i % 1000) + ".5Y-2.\r\n";
  program += "M30";
  const std::string path = test::write_file("large.nc", program);
  ProgramFile read, given;
  ASSERT_TRUE(read.open(path));
  given.open_bytes(program);
  EXPECT_EQ(read.bytes(), given.bytes());
  std::string a, b;
  Block x, y;
  long long lines = 0;
  for (;;) {
    const bool end_a = read.read_block(a, x);
    const bool end_b = given.read_block(b, y);
    ASSERT_EQ(a, b);
    ASSERT_EQ(end_a, end_b);
    ++lines;
    if (end_a) break;
  }
  EXPECT_GT(lines, 100000);
  EXPECT_EQ(a, "M30");
  // Closed and opened again: the memory is its own each time.
  read.close();
  ASSERT_TRUE(read.open(path));
  EXPECT_EQ(read.bytes(), program);
}

}  // namespace
}  // namespace kolvex

// The program generator behind nc_gen and the micro-benchmarks' sample
// texts; see program_gen.h for the kinds.
#include "program_gen.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kolvex::bench {

namespace {

struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1) from the top 53 bits: exact and portable.
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
  int between(int lo, int hi) {  // inclusive
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  bool chance(double p) { return unit() < p; }
};

constexpr double pi = 3.14159265358979323846;

// Millimetres written with three decimals and a decimal point, so that a
// reader taking undotted numbers as 0.001 mm and one taking them as mm
// read the same value. -0.000 is written as 0.
std::string mm(double v) {
  long long k = std::llround(v * 1000.0);
  char buf[48];
  const char* sign = k < 0 ? "-" : "";
  unsigned long long a = static_cast<unsigned long long>(k < 0 ? -k : k);
  std::snprintf(buf, sizeof buf, "%s%llu.%03llu", sign, a / 1000, a % 1000);
  // trim trailing zeros but keep the point: 12.500 -> 12.5, 3.000 -> 3.
  std::string s(buf);
  while (s.back() == '0') s.pop_back();
  return s;
}

double snap(double v) {
  return static_cast<double>(std::llround(v * 1000.0)) / 1000.0;
}

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  void line(const std::string& s) {
    out_ += s;
    out_ += '\n';
    ++lines_;
  }
  long long lines() const { return lines_; }

 private:
  std::string& out_;
  long long lines_ = 0;
};

// The part's work area, mm.
constexpr double x_lo = 0, x_hi = 300, y_lo = 0, y_hi = 200;

bool inside(double x, double y) {
  return x >= x_lo && x <= x_hi && y >= y_lo && y <= y_hi;
}

// A contour walker in the X-Y plane: straight moves and arcs that start at
// the current point and end exactly on their circle (to 0.001 mm).
struct Contour {
  Rng& rng;
  double x = 50, y = 50;
  const char* sep;  // "" for compact blocks, " " between words

  std::string word(char letter, double v) const {
    std::string s;
    s += sep;
    s += letter;
    s += mm(v);
    return s;
  }

  std::string line_to(double nx, double ny) {
    x = snap(nx);
    y = snap(ny);
    return word('X', x) + word('Y', y);
  }

  std::string step_line() {
    for (int tries = 0; tries < 8; ++tries) {
      double len = rng.range(1, 25), a = rng.range(0, 2 * pi);
      double nx = x + len * std::cos(a), ny = y + len * std::sin(a);
      if (inside(nx, ny)) return line_to(nx, ny);
    }
    return line_to((x_lo + x_hi) / 2, (y_lo + y_hi) / 2);
  }

  // An arc of radius 2 to 30 mm sweeping 10 to 120 degrees (by R at most
  // 170, so that the chord never exceeds the diameter). ccw: G3.
  // Returns false when no arc fitted inside the work area.
  bool arc(bool ccw, bool by_r, std::string& words) {
    for (int tries = 0; tries < 8; ++tries) {
      double r = rng.range(2, 30);
      double phi = rng.range(0, 2 * pi);
      double i = snap(r * std::cos(phi)), j = snap(r * std::sin(phi));
      double cx = x + i, cy = y + j;
      double rr = std::sqrt(i * i + j * j);
      double start = std::atan2(y - cy, x - cx);
      double sweep = rng.range(10, by_r ? 170 : 120) * pi / 180;
      double end = ccw ? start + sweep : start - sweep;
      double ex = snap(cx + rr * std::cos(end)), ey = snap(cy + rr * std::sin(end));
      if (!inside(ex, ey) || !inside(cx, cy)) continue;
      words = word('X', ex) + word('Y', ey);
      if (by_r)
        words += word('R', rr);
      else
        words += word('I', i) + word('J', j);
      x = ex;
      y = ey;
      return true;
    }
    return false;
  }
};

// Shift-JIS comments: 荒加工 (roughing), 仕上げ (finishing), 穴あけ
// (drilling), 外径 (outer diameter), 端面 (face).
const char* const sjis_rough = "\x8d\x72\x89\xc1\x8d\x48";
const char* const sjis_finish = "\x8e\x64\x8f\xe3\x82\xb0";
const char* const sjis_drill = "\x8c\x8a\x82\xa0\x82\xaf";
const char* const sjis_od = "\x8a\x4f\x8c\x61";
const char* const sjis_face = "\x92\x5b\x96\xca";

void gen_mc(const GenOptions& o, Writer& w) {
  Rng rng{o.seed};
  Contour c{rng, 50, 50, ""};
  const long long main_blocks = o.blocks - 40;  // room for the subprograms
  w.line("%");
  w.line("O0001(BENCH MACHINING CENTRE)");
  w.line("G90G17G40G80G49");
  int tool = 0;
  long long op = 0;
  std::string s;
  while (w.lines() < main_blocks) {
    ++op;
    // tool change every few operations
    if (op == 1 || rng.chance(0.15)) {
      tool = tool % 12 + 1;
      char buf[64];
      std::snprintf(buf, sizeof buf, "N%lldT%02dM06", op, tool);
      w.line(buf);
      std::snprintf(buf, sizeof buf, "S%dM03", rng.between(8, 60) * 100);
      w.line(buf);
      w.line("G00G90X" + mm(c.x) + "Y" + mm(c.y));
      std::snprintf(buf, sizeof buf, "G43Z50.H%02d", tool);
      w.line(buf);
      if (rng.chance(0.5)) w.line("M08");
    }
    double kind = rng.unit();
    if (kind < 0.62) {
      // contour
      w.line(rng.chance(0.2) ? std::string("(") + (rng.chance(0.5) ? sjis_rough : sjis_finish) + ")"
                             : "(CONTOUR " + std::to_string(op) + ")");
      w.line("G00" + c.step_line());
      w.line("Z5.");
      w.line("G01Z-" + mm(rng.range(0.5, 8)) + "F" + std::to_string(rng.between(5, 30) * 10));
      int moves = rng.between(20, 200);
      bool feed_set = false;
      for (int m = 0; m < moves && w.lines() < main_blocks; ++m) {
        double k = rng.unit();
        if (k < 0.30) {
          bool ccw = rng.chance(0.5);
          bool by_r = rng.chance(0.35);
          if (c.arc(ccw, by_r, s)) {
            w.line((ccw ? "G03" : "G02") + s);
            continue;
          }
        }
        s = "G01" + c.step_line();
        if (!feed_set || rng.chance(0.1)) {
          s += "F" + std::to_string(rng.between(40, 250) * 10);
          feed_set = true;
        }
        w.line(s);
      }
      w.line("G00Z50.");
    } else if (kind < 0.85) {
      // drilling
      w.line(rng.chance(0.3) ? std::string("(") + sjis_drill + ")"
                             : "(DRILL " + std::to_string(op) + ")");
      bool peck = rng.chance(0.4);
      bool r_level = rng.chance(0.5);
      double depth = rng.range(5, 30);
      s = std::string(r_level ? "G99" : "G98") + (peck ? "G83" : "G81") + c.step_line() + "Z-" +
          mm(depth) + "R2.";
      if (peck) s += "Q" + mm(rng.range(1, 5));
      s += "F" + std::to_string(rng.between(5, 25) * 10);
      w.line(s);
      int holes = rng.between(5, 30);
      for (int h = 0; h < holes && w.lines() < main_blocks; ++h) w.line(c.step_line());
      w.line("G80");
      w.line("G00Z50.");
    } else {
      // pocket by a subprogram, repeated
      w.line("(POCKET " + std::to_string(op) + ")");
      w.line("G00" + c.step_line());
      w.line("Z2.");
      char buf[64];
      std::snprintf(buf, sizeof buf, "M98P%dL%d", 1001 + rng.between(0, 2), rng.between(2, 6));
      w.line(buf);
      w.line("G00G90Z50.");
    }
  }
  w.line("M09");
  w.line("M05");
  w.line("M30");
  // Pocket subprograms: incremental, each pass one step deeper. The first
  // G word decides the motion mode, so G01 comes before G91.
  w.line("O1001(SQUARE POCKET)");
  w.line("G01G91Z-1.F200");
  w.line("X20.F600");
  w.line("Y20.");
  w.line("X-20.");
  w.line("Y-20.");
  w.line("G90");
  w.line("M99");
  w.line("O1002(ROUND POCKET)");
  w.line("G01G91Z-1.5F150");
  w.line("G03X0Y0I10.J0F500");
  w.line("G90");
  w.line("M99");
  w.line("O1003(SLOT)");
  w.line("G01G91Z-0.5F100");
  w.line("X30.F800");
  w.line("G02X0Y-10.R5.");
  w.line("G01X-30.");
  w.line("G03X0Y10.R5.");
  w.line("G90");
  w.line("M99");
  w.line("%");
}

void gen_lathe(const GenOptions& o, Writer& w) {
  Rng rng{o.seed};
  const long long main_blocks = o.blocks - 3;
  w.line("%");
  w.line("O0002(BENCH LATHE)");
  w.line("G50X200.Z100.");
  int tool = 0;
  long long op = 0;
  char buf[96];
  while (w.lines() < main_blocks) {
    ++op;
    tool = tool % 8 + 1;
    std::snprintf(buf, sizeof buf, "N%lldG00T%02d%02d", op, tool, tool);
    w.line(buf);
    double stock = 2 * rng.between(20, 60);  // diameter, mm
    double kind = rng.unit();
    if (kind < 0.40) {
      // rough turning by G90, pass after pass
      w.line(std::string("(") + sjis_od + sjis_rough + ")");
      std::snprintf(buf, sizeof buf, "G96S%dM03", rng.between(12, 25) * 10);
      w.line(buf);
      w.line("G99");
      w.line("G00X" + mm(stock + 4) + "Z2.");
      double d = stock - 2, len = rng.range(20, 80);
      w.line("G90X" + mm(d) + "Z-" + mm(len) + "F0.25");
      int passes = rng.between(5, 25);
      for (int p = 0; p < passes && w.lines() < main_blocks && d > 6; ++p) {
        d -= rng.range(1, 3);
        w.line("X" + mm(d));
      }
      w.line("G00X200.Z100.");
    } else if (kind < 0.60) {
      // facing by G94
      w.line(std::string("(") + sjis_face + ")");
      w.line("G97S" + std::to_string(rng.between(8, 20) * 100) + "M03");
      w.line("G98");
      w.line("G00X" + mm(stock + 4) + "Z2.");
      double z = 0.5;
      w.line("G94X-1.6Z" + mm(z) + "F150");
      int passes = rng.between(3, 10);
      for (int p = 0; p < passes && w.lines() < main_blocks; ++p) {
        z -= rng.range(0.3, 1.5);
        w.line("Z" + mm(z));
      }
      w.line("G00X200.Z100.");
    } else {
      // finishing profile: steps, chamfers, R arcs (quarter circles)
      w.line(std::string("(") + sjis_od + sjis_finish + ")");
      w.line("G96S" + std::to_string(rng.between(15, 30) * 10) + "M03");
      w.line("G99");
      double x = rng.between(5, 15) * 2.0, z = 2;
      w.line("G00X" + mm(x) + "Z" + mm(z));
      w.line("G01Z0F0.1");
      z = 0;
      int steps = rng.between(6, 30);
      for (int p = 0; p < steps && w.lines() < main_blocks && x < stock; ++p) {
        double k = rng.unit();
        if (k < 0.35) {
          z -= rng.range(3, 20);
          w.line("G01Z" + mm(z));
        } else if (k < 0.55) {
          double r = snap(rng.range(1, 5));
          x += 2 * r;
          z -= r;
          w.line("G03X" + mm(x) + "Z" + mm(z) + "R" + mm(r));
        } else if (k < 0.70) {
          double r = snap(rng.range(1, 5));
          x += 2 * r;
          z -= r;
          w.line("G02X" + mm(x) + "Z" + mm(z) + "R" + mm(r));
        } else if (k < 0.85) {
          double c = snap(rng.range(0.5, 2));
          x += 2 * c;
          z -= c;
          w.line("G01X" + mm(x) + "Z" + mm(z));
        } else {
          x += 2 * rng.between(1, 5);
          w.line("G01X" + mm(x));
        }
      }
      w.line("G00X200.Z100.");
    }
  }
  w.line("M05");
  w.line("M30");
  w.line("%");
}

void gen_plain(const GenOptions& o, Writer& w) {
  Rng rng{o.seed};
  Contour c{rng, 50, 50, " "};
  const long long main_blocks = o.blocks - 1;
  w.line("G21 G90 G17");
  w.line("G0 Z5.");
  w.line("G0 X50. Y50.");
  w.line("G1 Z-1. F300");
  std::string s;
  while (w.lines() < main_blocks) {
    if (rng.unit() < o.arcs) {
      // A share of the arcs are full circles (I/J, ending where they
      // start); without the option no number is drawn for it, so the
      // files of before keep their bytes.
      if (o.circles > 0 && rng.unit() < o.circles) {
        const double r = rng.range(2, 20);
        if (inside(c.x - 2 * r, c.y) || inside(c.x + 2 * r, c.y)) {
          const double i = inside(c.x - 2 * r, c.y) ? -r : r;
          w.line(std::string(rng.chance(0.5) ? "G3" : "G2") + c.word('X', c.x) + c.word('Y', c.y) +
                 c.word('I', snap(i)) + c.word('J', 0));
          continue;
        }
      }
      bool ccw = rng.chance(0.5);
      if (c.arc(ccw, false, s)) {
        w.line((ccw ? "G3" : "G2") + s);
        continue;
      }
    }
    double k = rng.unit();
    if (k < 0.05) {
      // a lift and rapid to a new start
      w.line("G0 Z5.");
      if (w.lines() >= main_blocks) break;
      w.line("G0" + c.step_line());
      if (w.lines() >= main_blocks) break;
      w.line("G1 Z-1. F" + std::to_string(rng.between(20, 60) * 10));
    } else {
      s = "G1" + c.step_line();
      if (rng.chance(0.1)) s += " F" + std::to_string(rng.between(40, 250) * 10);
      w.line(s);
    }
  }
  w.line("M30");
}

// The subprogram case: calls spread evenly through the main moves.
void gen_subprog(const GenOptions& o, Writer& w) {
  Rng rng{o.seed};
  Contour c{rng, 150, 100, ""};
  std::vector<std::string> body;
  body.push_back("G01G91Z-0.1F300");
  for (int i = 0; i < o.body; ++i) {
    static const char* const moves[] = {"X5.", "Y5.", "X-5.", "Y-5."};
    body.push_back(moves[i % 4]);
  }
  body.push_back("G00G90Z5.");
  w.line("O0003(BENCH SUBPROGRAM CALLS)");
  w.line("G90G00X150.Y100.Z5.");
  const long long every = o.calls > 0 ? o.blocks / o.calls : o.blocks + 1;
  long long calls = 0;
  for (long long b = 1; b <= o.blocks; ++b) {
    w.line("G01" + c.step_line() + (b == 1 ? "F1000" : ""));
    if (calls < o.calls && b % every == 0) {
      ++calls;
      if (o.inline_calls)
        for (const auto& s : body) w.line(s);
      else
        w.line("M98P5000");
    }
  }
  w.line("M30");
  if (!o.inline_calls) {
    w.line("O5000");
    for (const auto& s : body) w.line(s);
    w.line("M99");
  }
}

}  // namespace

bool generate_program(const GenOptions& o, std::string& out) {
  Writer w(out);
  if (o.kind == "mc")
    gen_mc(o, w);
  else if (o.kind == "lathe")
    gen_lathe(o, w);
  else if (o.kind == "plain")
    gen_plain(o, w);
  else if (o.kind == "subprog")
    gen_subprog(o, w);
  else
    return false;
  return true;
}

}  // namespace kolvex::bench

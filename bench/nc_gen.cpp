// nc_gen: writes a generated NC program (see program_gen.h for the kinds).
//
//   nc_gen --kind mc --blocks 100000 --seed 1 -o mc-100k.nc
#include <cstdio>
#include <cstdlib>
#include <string>

#include "program_gen.h"

namespace {

[[noreturn]] void usage() {
  std::fputs(
      "usage: nc_gen [--kind mc|lathe|plain|subprog] [--blocks N] [--seed S]\n"
      "              [--arcs FRACTION] [--circles FRACTION] [--calls N] [--body N] [--inline] [-o "
      "FILE]\n",
      stderr);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  kolvex::bench::GenOptions o;
  std::string out_path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (a == "--kind")
      o.kind = value();
    else if (a == "--blocks")
      o.blocks = std::atoll(value().c_str());
    else if (a == "--seed")
      o.seed = std::strtoull(value().c_str(), nullptr, 10);
    else if (a == "--arcs")
      o.arcs = std::atof(value().c_str());
    else if (a == "--circles")
      o.circles = std::atof(value().c_str());
    else if (a == "--calls")
      o.calls = std::atoll(value().c_str());
    else if (a == "--body")
      o.body = std::atoi(value().c_str());
    else if (a == "--inline")
      o.inline_calls = true;
    else if (a == "-o")
      out_path = value();
    else
      usage();
  }
  if (o.blocks < 50 || o.body < 0 || o.calls < 0 || o.arcs < 0 || o.arcs > 1 || o.circles < 0 ||
      o.circles > 1)
    usage();
  std::string text;
  if (!kolvex::bench::generate_program(o, text)) usage();
  std::FILE* f = out_path.empty() ? stdout : std::fopen(out_path.c_str(), "wb");
  if (!f) {
    std::perror(out_path.c_str());
    return 1;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f != stdout)
    ok = std::fclose(f) == 0 && ok;
  else
    ok = std::fflush(f) == 0 && ok;
  if (!ok) {
    std::perror(out_path.empty() ? "stdout" : out_path.c_str());
    return 1;
  }
  return 0;
}

#include "cli/cli.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <ostream>

#include "cli/move_trace.h"
#include "cli/svg.h"
#include "common/number_text.h"
#include "interpreter/runner.h"
#include "interpreter/status.h"
#include "settings/settings_file.h"
#include "ui/headless/headless_platform.h"
#include "ui/main_state.h"
#include "ui/startup.h"
#include "version.h"
#include "view/layout.h"
#include "view/view_commands.h"

namespace kolvex {

std::string version_text() {
  return std::to_string(KOLVEX_VERSION_MAJOR) + "." + std::to_string(KOLVEX_VERSION_MINOR) + "." +
         std::to_string(KOLVEX_VERSION_PATCH);
}

namespace {

// A file a run can read: a regular file (opening a pipe would wait here for
// a writer) that opens.
bool readable_file(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

const char* usage =
    "usage: kolvex [--ini PATH] [FILE]            open the window\n"
    "       kolvex --trace [OPTIONS] FILE        print every move, every segment and the\n"
    "                                            final state\n"
    "       kolvex --report [OPTIONS] FILE       print a summary of the program\n"
    "       kolvex --render [OPTIONS] [--size WxH] [--fit] FILE -o OUT.png|OUT.svg\n"
    "                                            draw the path into a picture\n"
    "       kolvex --help | --version\n"
    "options: --ini PATH                         the settings file to read\n"
    "         --dialect classic|standard         how programs are read (overrides the\n"
    "                                            settings: classic rules or a standard\n"
    "                                            control's)\n";

// --dialect's value; nothing for a word it does not know.
std::optional<Dialect> parse_dialect(const std::string& v) {
  if (v == "classic") return Dialect::classic;
  if (v == "standard") return Dialect::standard;
  return std::nullopt;
}

PngRenderer png_renderer = nullptr;

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

const char* style_name(LineStyle s) {
  switch (s) {
    case LineStyle::dot:
      return "dot";
    case LineStyle::dashdotdot:
      return "dashdotdot";
    default:
      return "solid";
  }
}

struct Run {
  HeadlessPlatform ui;
  MainState st{ui};
};

void start(Run& r, const std::string& ini, std::optional<Dialect> dialect) {
  startup_before_show(r.st, ini.empty() ? default_settings_path() : ini);
  if (dialect) r.st.settings.dialect = *dialect;
  window_layout(r.st);  // the resize that showing the window brings
  r.ui.on_starved = [&r] { r.st.run.stop_requested = true; };
}

std::string hms(double minutes) {
  double T = 60 * minutes;
  // Beyond the range of a 64-bit count of seconds there is nothing to show.
  if (!std::isfinite(T) || T < 0 || T >= 9.2e18) return "-";
  long long total = static_cast<long long>(std::floor(T));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  return buf;
}

int trace(const std::string& ini, std::optional<Dialect> dialect, const std::string& file,
          std::ostream& out) {
  Run r;
  start(r, ini, dialect);
  std::string buf;
  buf.reserve(1 << 16);
  auto flush = [&] {
    out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    buf.clear();
  };
  auto spill = [&] {
    if (buf.size() > (1 << 16) - 256) flush();
  };
  // The interpreter's moves, each printed before the drawing projects it.
  MoveTrace moves(r.st.drawing, r.st.file, buf, spill);
  r.st.path = &moves;
  r.st.segment_observer = [&](const SegmentRecord& s) {
    buf += "seg ";
    buf += shortest(s.h1);
    buf += ' ';
    buf += shortest(s.v1);
    buf += ' ';
    buf += shortest(s.h2);
    buf += ' ';
    buf += shortest(s.v2);
    buf += ' ';
    buf += std::to_string(s.color);
    buf += ' ';
    buf += style_name(s.style);
    buf += ' ';
    buf += std::to_string(s.width);
    buf += '\n';
    spill();
  };
  r.ui.on_message = [&](std::string_view m) {
    buf += "message ";
    buf += m;
    buf += '\n';
  };
  startup_after_show(r.st, file);
  const Ctl labels[] = {Ctl::Label1, Ctl::Label2,  Ctl::Label3, Ctl::Label4,
                        Ctl::Label5, Ctl::Label6,  Ctl::Label7, Ctl::Label8,
                        Ctl::Label9, Ctl::Label10, Ctl::Label14};
  const int numbers[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14};
  for (int i = 0; i < 11; ++i)
    buf += "label " + std::to_string(numbers[i]) + " " + quoted(r.ui.caption(labels[i])) + "\n";
  const InterpState& s = r.st.interp;
  buf += "position " + shortest(s.start_pos[0]) + " " + shortest(s.start_pos[1]) + " " +
         shortest(s.start_pos[2]) + "\n";
  buf += "origin " + shortest(s.coord_origin[0]) + " " + shortest(s.coord_origin[1]) + " " +
         shortest(s.coord_origin[2]) + "\n";
  buf += "time " + shortest(s.machining_time) + "\n";
  buf += "length " + shortest(s.machining_length) + "\n";
  const Extents& e = r.st.extents;
  buf += "extents " + shortest(e.min_h) + " " + shortest(e.max_h) + " " + shortest(e.min_v) + " " +
         shortest(e.max_v) + "\n";
  flush();
  return 0;
}

int report(const std::string& ini, std::optional<Dialect> dialect, const std::string& file,
           std::ostream& out) {
  Run r;
  start(r, ini, dialect);
  startup_after_show(r.st, file);
  const MainState& st = r.st;
  const InterpState& s = st.interp;
  const bool lathe = is_lathe(st.settings);
  const char* unit = st.settings.time_format == 1   ? "s"
                     : st.settings.time_format == 2 ? "h:m:s"
                                                    : "min";
  auto mm = [](double v) { return format_fixed(v / 1000, 3); };
  out << "file: " << file << "\n";
  out << "machine: " << (lathe ? "NC lathe" : "machining centre") << "\n";
  if (st.settings.dialect == Dialect::standard) {
    // What the standard reading keeps as state but does not draw or show.
    const StandardState& ss = s.standard;
    if (ss.inch_used) out << "program units: inch (G20); the figures below are in mm\n";
    if (ss.comp_noted)
      out << "cutter compensation (G41/G42): kept as state; the programmed path is drawn\n";
    if (ss.length_noted)
      out << "tool length compensation (G43/G44): kept as state; the programmed path is drawn\n";
  }
  out << "machining time: " << format_machining_time(s.machining_time, st.settings.time_format)
      << "(" << unit << ")  = " << hms(s.machining_time) << "\n";
  out << "cutting length: " << format_fixed(s.machining_length, 2) << " mm\n";
  if (lathe)
    out << "final position: X " << format_fixed(s.start_pos[0] / -1000, 3) << " Z "
        << mm(s.start_pos[1]) << " mm (X as radius)\n";
  else
    out << "final position: X " << mm(s.start_pos[0]) << " Y " << mm(s.start_pos[1]) << " Z "
        << mm(s.start_pos[2]) << " mm\n";
  out << "blocks read: " << st.stats.blocks_read << "\n";
  out << "tool changes: " << st.stats.tool_changes << "\n";
  const Extents& e = st.extents;
  if (e.min_h > e.max_h)
    out << "drawn extents: nothing drawn\n";
  else
    out << "drawn extents: h " << mm(e.min_h) << " .. " << mm(e.max_h) << ", v " << mm(e.min_v)
        << " .. " << mm(e.max_v) << " mm (projected)\n";
  const auto& errs = st.stats.address_error_offsets;
  out << "Address Error!: " << errs.size();
  if (!errs.empty()) {
    ProgramFile f;
    f.open(file);
    out << " (lines";
    for (std::size_t off : errs) out << " " << f.line_of(off);
    out << ")";
  }
  out << "\n";
  std::size_t others = 0;
  for (const auto& m : r.ui.messages)
    if (m != "Address Error!") {
      out << "message: " << m << "\n";
      ++others;
    }
  return 0;
}

using RenderArgs = RenderRequest;

bool ends_with(const std::string& s, const char* tail) {
  std::string t(tail);
  if (s.size() < t.size()) return false;
  std::string end = s.substr(s.size() - t.size());
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == t;
}

int render(const RenderArgs& a, std::ostream& err) {
  const bool svg = ends_with(a.out, ".svg");
  if (!svg) {
    if (png_renderer) return png_renderer(a, err);
    err << "kolvex: this build writes SVG only\n";
    return 2;
  }
  Run r;
  start(r, a.ini, a.dialect);
  if (a.width > 0 && a.height > 0) {
    Rect g = r.ui.window_geometry();
    g.width = a.width * twips_per_pixel;
    g.height = a.height * twips_per_pixel;
    r.ui.set_window_geometry(g);
  }
  r.ui.record_canvas = true;
  startup_after_show(r.st, a.file);
  if (a.fit) command20_click(r.st);
  const Rect g = r.ui.window_geometry();
  const int w = static_cast<int>(std::lround(g.width / twips_per_pixel)),
            h = static_cast<int>(std::lround(g.height / twips_per_pixel));
  const Color back = r.st.settings.colors[color_background];
  std::FILE* f = std::fopen(a.out.c_str(), "wb");
  if (!f) {
    err << "kolvex: cannot write " << a.out << "\n";
    return 1;
  }
  std::string doc = svg_document(r.ui, w, h, back);
  bool ok = std::fwrite(doc.data(), 1, doc.size(), f) == doc.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    err << "kolvex: cannot write " << a.out << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

void set_png_renderer(PngRenderer r) {
  png_renderer = r;
}

WindowArgs parse_window_args(const std::vector<std::string>& args) {
  WindowArgs w;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--ini" && i + 1 < args.size()) {
      w.ini_path = args[++i];
    } else {
      w.files.push_back(args[i]);
    }
  }
  return w;
}

std::optional<int> run_cli(const std::vector<std::string>& args, std::ostream& out,
                           std::ostream& err) {
  if (args.empty()) return std::nullopt;
  const std::string& mode = args[0];
  if (mode == "--help" || mode == "-h") {
    out << usage;
    return 0;
  }
  if (mode == "--version") {
    out << "Kolvex " << version_text() << "\n";
    return 0;
  }
  if (mode == "--render") {
    RenderArgs a;
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string& x = args[i];
      if ((x == "--ini" || x == "-o" || x == "--size" || x == "--dialect") &&
          i + 1 >= args.size()) {
        err << usage;
        return 2;
      }
      if (x == "--ini") {
        a.ini = args[++i];
      } else if (x == "--dialect") {
        a.dialect = parse_dialect(args[++i]);
        if (!a.dialect) {
          err << "kolvex: --dialect wants classic or standard\n";
          return 2;
        }
      } else if (x == "-o") {
        a.out = args[++i];
      } else if (x == "--size") {
        const std::string& v = args[++i];
        auto xpos = v.find('x');
        a.width = xpos == std::string::npos ? 0 : std::atoi(v.substr(0, xpos).c_str());
        a.height = xpos == std::string::npos ? 0 : std::atoi(v.substr(xpos + 1).c_str());
        if (a.width <= 0 || a.height <= 0 || a.width > 20000 || a.height > 20000) {
          err << "kolvex: --size wants WIDTHxHEIGHT in pixels\n";
          return 2;
        }
      } else if (x == "--fit") {
        a.fit = true;
      } else if (a.file.empty()) {
        a.file = x;
      } else {
        err << usage;
        return 2;
      }
    }
    if (a.file.empty() || a.out.empty() ||
        !(ends_with(a.out, ".svg") || ends_with(a.out, ".png"))) {
      err << usage;
      return 2;
    }
    if (!readable_file(a.file)) {
      err << "ファイルを開けません " << a.file << "\n";
      return 1;
    }
    return render(a, err);
  }
  if (mode != "--trace" && mode != "--report") {
    if (!mode.empty() && mode.rfind("--", 0) == 0 && mode != "--ini") {
      err << "kolvex: unknown option " << mode << "\n" << usage;
      return 2;
    }
    return std::nullopt;
  }
  std::string ini, file;
  std::optional<Dialect> dialect;
  bool have_file = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--ini" || args[i] == "--dialect") {
      if (i + 1 >= args.size()) {
        err << usage;
        return 2;
      }
      if (args[i] == "--ini") {
        ini = args[++i];
        continue;
      }
      dialect = parse_dialect(args[++i]);
      if (!dialect) {
        err << "kolvex: --dialect wants classic or standard\n";
        return 2;
      }
    } else if (!have_file) {
      file = args[i];
      have_file = true;
    } else {
      err << "kolvex: one file only\n" << usage;
      return 2;
    }
  }
  if (!have_file || file.empty()) {
    err << usage;
    return 2;
  }
  if (!readable_file(file)) {
    err << "ファイルを開けません " << file << "\n";
    return 1;
  }
  return mode == "--trace" ? trace(ini, dialect, file, out) : report(ini, dialect, file, out);
}

}  // namespace kolvex

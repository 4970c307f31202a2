#include "cli/move_trace.h"

#include <algorithm>
#include <utility>

#include "common/number_text.h"

namespace kolvex {

const char* line_style_name(LineStyle s) {
  switch (s) {
    case LineStyle::dot:
      return "dot";
    case LineStyle::dashdotdot:
      return "dashdotdot";
    default:
      return "solid";
  }
}

namespace {

// "x", "xy", "z", ...; "-" for no axis.
std::string axes_word(std::uint8_t axes) {
  std::string s;
  if (axes & axis_x) s += 'x';
  if (axes & axis_y) s += 'y';
  if (axes & axis_z) s += 'z';
  return s.empty() ? "-" : s;
}

void put(std::string& out, double v) {
  out += ' ';
  out += shortest(v);
}

void put(std::string& out, const Triple& p) {
  put(out, p[0]);
  put(out, p[1]);
  put(out, p[2]);
}

}  // namespace

MoveTrace::MoveTrace(PathSink& next, const ProgramFile& file, std::string& out,
                     std::function<void()> spill)
    : PathSinkRelay(next), file_(file), out_(out), spill_(std::move(spill)) {}

std::size_t MoveTrace::line_of(std::size_t offset) {
  if (!indexed_) {
    const std::string_view bytes = file_.bytes();
    newlines_.clear();
    for (std::size_t i = bytes.find('\n'); i != std::string_view::npos; i = bytes.find('\n', i + 1))
      newlines_.push_back(i);
    indexed_ = true;
  }
  // 1 + the line feeds before the offset, as ProgramFile::line_of counts.
  return 1 + static_cast<std::size_t>(std::lower_bound(newlines_.begin(), newlines_.end(), offset) -
                                      newlines_.begin());
}

void MoveTrace::start(const char* kind) {
  out_ += "move ";
  out_ += std::to_string(line_);
  out_ += ' ';
  out_ += kind;
}

void MoveTrace::end() {
  out_ += '\n';
  if (spill_) spill_();
}

void MoveTrace::begin_run() {
  // The file is read again for every run: number its lines afresh.
  indexed_ = false;
  line_ = 0;
  next().begin_run();
}

void MoveTrace::block(const BlockPlace& place) {
  line_ = line_of(place.offset);
  start("block");
  for (std::size_t i = 0; i < place.call_depth; ++i) {
    const CallFrame& c = place.calls[i];
    out_ += " call ";
    out_ += std::to_string(line_of(c.call_offset));
    out_ += ' ';
    out_ += shortest(c.repetition);
    out_ += '/';
    out_ += shortest(c.repetitions);
  }
  end();
  next().block(place);
}

void MoveTrace::pen(const Pen& pen) {
  start("pen");
  out_ += ' ';
  out_ += line_style_name(pen.style);
  out_ += ' ';
  out_ += std::to_string(pen.width);
  out_ += ' ';
  out_ += std::to_string(pen.colour);
  end();
  next().pen(pen);
}

void MoveTrace::line(const Triple& from, const Triple& to) {
  start("line");
  put(out_, from);
  put(out_, to);
  end();
  next().line(from, to);
}

void MoveTrace::arc(const ArcMove& a) {
  start("arc");
  put(out_, a.centre);
  put(out_, a.radius);
  out_ += ' ';
  out_ += axes_word(a.cos_axes);
  out_ += ' ';
  out_ += axes_word(a.sin_axes);
  put(out_, a.from);
  put(out_, a.to);
  out_ += ' ';
  out_ += std::to_string(a.chords);
  put(out_, a.first);
  put(out_, a.reach);
  if (!a.circle()) {
    out_ += " spiral";
    put(out_, a.end_radius);
    out_ += " lead";
    put(out_, a.lead);
  }
  end();
  next().arc(a);
}

void MoveTrace::dwell(double value) {
  start("dwell");
  put(out_, value);
  end();
  next().dwell(value);
}

void MoveTrace::tool_change(double tool) {
  start("tool");
  put(out_, tool);
  end();
  next().tool_change(tool);
}

}  // namespace kolvex

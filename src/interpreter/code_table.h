// The G codes a standard control defines, per machine kind, with their
// modal groups, and whether each reading of programs acts on them. One
// table instead of switches spread over the interpreter: the standard
// reading asks it for a code's group, the checker for codes that no
// control defines or that the active reading passes over.
//
//   G17 G03 X10. Y0 R5.   ->  G17 group 2 (plane), G03 group 1 (motion)
//   G43.4                 ->  a code in its own right, {43, 4}, group 8
//   G12                   ->  not defined on a machining centre
#pragma once

#include <cstdint>
#include <span>

#include "settings/settings_record.h"

namespace kolvex {

enum class Machine { centre, lathe };

// A G number as written: G43.4 is {43, 4}; G01 and G1 are {1, 0}.
struct GNumber {
  int whole = 0;
  int tenth = 0;
  bool operator==(const GNumber&) const = default;
};

// G43.4 from 43.4 (the G word's value taken as written); nothing for a
// value that is no G number (negative, more than one decimal, too large).
bool g_number_of(double value, GNumber& out);

struct GCodeInfo {
  GNumber number;
  // Modal group; 0 for the one-shot codes (G04, G28, G53, G92 on a
  // machining centre, G50 and G70-G76 on a lathe, ...).
  int group;
  // Whether the classic reading and the standard reading act on the code
  // (a code read but deliberately not drawn, such as G41, counts as acted
  // on when its state is kept).
  bool classic;
  bool standard;
};

// The entry for the code on that machine; null when no standard control
// of that kind defines it.
const GCodeInfo* find_g_code(Machine m, GNumber n);

// Every code the machine kind defines, in the table's order.
std::span<const GCodeInfo> g_codes(Machine m);

// Whether the reading acts on the code (false for undefined codes).
bool acted_on(Machine m, Dialect d, GNumber n);

// M codes: a control defines M00, M01, M02, M30, M98, M99 (and M198)
// itself; the machine builder defines the rest of M00-M99. Larger
// numbers are taken as unknown.
bool is_known_m_code(double value);

}  // namespace kolvex

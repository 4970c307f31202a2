// The version dialog's "ｼｽﾃﾑ情報" button: starts the desktop's
// system-information program. There is no registry to ask where it is, so
// a short list of known programs is looked up on PATH.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kolvex {
struct MainState;
}

namespace kolvex::qt {

struct SysInfoTool {
  std::string program;            // looked up on PATH
  std::vector<std::string> args;  // passed as they stand
};

// In the order they are tried: hardware and system summaries first, then
// the information centres of the desktops.
const std::vector<SysInfoTool>& sys_info_tools();

// Full path of an executable found on PATH, or empty. Tests replace it.
using ProgramFinder = std::function<std::string(const std::string& program)>;
void set_program_finder(ProgramFinder finder);  // empty: the PATH search again

// Starts the first tool found, through MainState::ui (no shell). When none
// is found or the one found cannot be started, shows
// "現時点ではｼｽﾃﾑ情報を使用できません".
void start_sys_info(MainState& st);

}  // namespace kolvex::qt

#include "ui/qt/dialogs/sys_info.h"

#include <QStandardPaths>

#include "ui/main_state.h"

namespace kolvex::qt {

namespace {

std::string find_on_path(const std::string& program) {
  return QStandardPaths::findExecutable(QString::fromStdString(program)).toStdString();
}

ProgramFinder& finder() {
  static ProgramFinder f = find_on_path;
  return f;
}

}  // namespace

const std::vector<SysInfoTool>& sys_info_tools() {
  static const std::vector<SysInfoTool> tools = {
      {"hardinfo2", {}},    // system profiler (GTK)
      {"hardinfo", {}},     // its older name
      {"kinfocenter", {}},  // KDE's information centre
      {"lshw-gtk", {}},     // hardware lister
  };
  return tools;
}

void set_program_finder(ProgramFinder f) {
  finder() = f ? std::move(f) : find_on_path;
}

void start_sys_info(MainState& st) {
  for (const SysInfoTool& tool : sys_info_tools()) {
    const std::string path = finder()(tool.program);
    if (path.empty()) continue;
    // The first tool found is the one; if it will not start, say so rather
    // than start something else.
    if (st.ui.start_process(path, tool.args)) return;
    break;
  }
  st.ui.message_box("現時点ではｼｽﾃﾑ情報を使用できません");
}

}  // namespace kolvex::qt

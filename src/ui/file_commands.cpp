#include "ui/file_commands.h"

#include <cstdint>
#include <filesystem>

#include "interpreter/runner.h"
#include "ui/main_state.h"
#include "ui/run_commands.h"
#include "ui/startup.h"
#include "view/mouse.h"
#include "view/plotting.h"

namespace kolvex {

namespace {

// Decodes one UTF-8 sequence at s[i]; malformed bytes count as one
// character each.
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (n < 0 || i + static_cast<std::size_t>(n) >= s.size()) {
    ++i;
    return b;
  }
  std::uint32_t cp = n == 0 ? b : b & (0x3Fu >> n);
  for (int k = 1; k <= n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return b;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += static_cast<std::size_t>(n) + 1;
  return cp;
}

// White space as QChar::isSpace sees it: tab to carriage return, the
// next-line control and the Unicode separators.
bool is_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool contains_ignoring_case(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return true;
  for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && ascii_lower(hay[i + k]) == ascii_lower(needle[k])) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

// The new current file, shown in the caption.
void set_current_file(MainState& st, const std::string& path) {
  st.run.current_file = path;
  st.ui.set_window_caption(window_caption(st));
}

}  // namespace

std::string open_dialog_filter_text(const std::string& file_filter) {
  return "ＮＣデータ (" + file_filter + ")|" + file_filter + "|すべてのﾌｧｲﾙ (*.*)|*.*";
}

std::vector<std::pair<std::string, std::string>> filter_pairs(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = text.find('|', start);
    parts.emplace_back(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
  return pairs;
}

std::string learn_extension(const std::string& file_filter, const std::string& file_name) {
  // The last four characters (code points, so a Japanese name counts as
  // its characters, not its bytes).
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < file_name.size();) {
    starts.push_back(i);
    next_code_point(file_name, i);
  }
  const std::size_t from = starts.size() > 4 ? starts[starts.size() - 4] : 0;
  const std::string_view tail = std::string_view(file_name).substr(from);
  const std::size_t dot = tail.find('.');
  if (dot == std::string_view::npos) return file_filter;
  const std::string_view ext = tail.substr(dot);
  if (contains_ignoring_case(file_filter, ext)) return file_filter;
  return file_filter + ";*" + std::string(ext);
}

void command1_click(MainState& st) {
  cancel_mouse_mode(st);
  st.mouse.mouse_mode = 0;
  auto choice = st.ui.open_file_dialog(
      st.settings.last_folder, filter_pairs(open_dialog_filter_text(st.settings.file_filter)));
  if (!choice || choice->full_path.empty()) return;
  set_current_file(st, choice->full_path);
  st.settings.last_folder = std::filesystem::path(choice->full_path).parent_path().string();
  std::string name = choice->file_name.empty()
                         ? std::filesystem::path(choice->full_path).filename().string()
                         : choice->file_name;
  const std::string learned = learn_extension(st.settings.file_filter, name);
  if (learned != st.settings.file_filter) {
    st.settings.file_filter = learned;
    if (st.file_filter_learned) st.file_filter_learned();
  }
  st.run.paused = false;
  st.ui.set_check_value(Ctl::Check1, 0);
  st.ui.set_run_picture(RunPicture::pause);
  reset_extents(st);
  st.run.restart_requested = true;
  full_redraw(st);
  // Ends the run in progress, if the dialog was opened from inside one.
  st.run.stop_requested = true;
}

void picture1_drop(MainState& st, const std::vector<std::string>& paths) {
  if (paths.empty() || paths.front().empty()) return;
  st.run.stop_requested = true;
  set_current_file(st, paths.front());
  reset_extents(st);
  st.run.restart_requested = true;
  full_redraw(st);
}

std::vector<std::string> split_command(std::string_view command) {
  std::vector<std::string> args;
  std::string word;
  int quotes = 0;
  bool in_quote = false;
  for (std::size_t i = 0; i < command.size();) {
    const std::size_t at = i;
    const std::uint32_t c = next_code_point(command, i);
    if (c == '"') {
      if (++quotes == 3) {
        quotes = 0;
        word += '"';
      }
      continue;
    }
    if (quotes) {
      if (quotes == 1) in_quote = !in_quote;
      quotes = 0;
    }
    if (!in_quote && is_space(c)) {
      if (!word.empty()) args.push_back(std::move(word));
      word.clear();
    } else {
      word.append(command.substr(at, i - at));
    }
  }
  if (!word.empty()) args.push_back(std::move(word));
  return args;
}

bool start_with_current_file(MainState& st, const std::string& command,
                             std::string_view not_set_message, std::string_view failed_message) {
  std::vector<std::string> args = split_command(command);
  if (args.empty()) {
    st.ui.message_box(not_set_message);
    return false;
  }
  const std::string program = args.front();
  args.erase(args.begin());
  args.push_back(st.run.current_file);
  if (st.ui.start_process(program, args)) return true;
  st.ui.message_box(std::string(failed_message) + command);
  return false;
}

void command10_click(MainState& st) {
  st.mouse.mouse_mode = 0;
  if (st.run.current_file.empty()) return;
  start_with_current_file(st, st.settings.editor_path, "エディターが設定されていません",
                          "エディターを起動できません: ");
}

void command19_click(MainState& st) {
  st.mouse.mouse_mode = 0;
  if (st.run.current_file.empty()) return;
  start_with_current_file(st, st.settings.transfer_program, "送信プログラムが設定されていません",
                          "送信プログラムを起動できません: ");
}

}  // namespace kolvex

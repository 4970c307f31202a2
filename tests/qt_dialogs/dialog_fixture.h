// A program started as the window starts it, on the headless platform, so
// that every effect of the dialogs on the main window can be read back,
// while the dialogs themselves are real widgets.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "ui/headless/headless_platform.h"
#include "ui/main_state.h"
#include "ui/qt/dialogs/dialogs.h"
#include "ui/qt/dialogs/sys_info.h"
#include "ui/startup.h"

namespace kolvex::test {

// The headless platform, also noting what the dialogs were asked with.
struct RecordingPlatform : HeadlessPlatform {
  struct FileAsk {
    std::string folder;
    std::vector<std::pair<std::string, std::string>> filters;
  };
  std::vector<FileAsk> file_asks;
  std::vector<Color> color_initials;

  std::optional<FileChoice> open_file_dialog(
      std::string_view folder,
      const std::vector<std::pair<std::string, std::string>>& filters) override {
    file_asks.push_back({std::string(folder), filters});
    return HeadlessPlatform::open_file_dialog(folder, filters);
  }
  std::optional<Color> color_dialog(Color initial) override {
    color_initials.push_back(initial);
    return HeadlessPlatform::color_dialog(initial);
  }
};

inline std::string temp_path(const std::string& name) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() /
             ("kolvex-dialogs-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return (dir / name).string();
}

inline std::string write_file(const std::string& name, const std::string& bytes) {
  const std::string p = temp_path(name);
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

// Deletes what deleteLater left for the event loop.
inline void flush_deletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class DialogTest : public ::testing::Test {
 protected:
  RecordingPlatform ui;
  MainState st{ui};

  // Start-up with a settings file of the given text (UTF-8 here,
  // Shift-JIS in the file); the settings load creates the dialog hidden,
  // as the window arranges it.
  void start(const std::string& ini_text = "") {
    static int n = 0;
    const std::string ini = write_file("s" + std::to_string(n++) + ".ini", utf8_to_sjis(ini_text));
    st.create_settings_dialog = [this] { qt::ensure_settings_dialog(st, nullptr); };
    startup_before_show(st, ini);
  }

  void TearDown() override {
    qt::destroy_settings_dialog();
    qt::destroy_about_dialog();
    qt::set_program_finder({});
    flush_deletes();
  }

  QWidget* form2() { return qt::settings_dialog(); }

  template <class W>
  W* control(QWidget* dialog, const char* name) {
    if (!dialog) {
      ADD_FAILURE() << "no dialog";
      return nullptr;
    }
    W* w = dialog->findChild<W*>(QString::fromUtf8(name));
    if (!w) ADD_FAILURE() << "no control " << name;
    return w;
  }
  template <class W>
  W* ctl(const char* name) {
    return control<W>(form2(), name);
  }

  // One keystroke of text, as a keyboard or an input method delivers it
  // (QTest::keyClicks cannot send Japanese text).
  static void type_char(QWidget* w, const QString& ch) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ch);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, ch);
    QApplication::sendEvent(w, &release);
  }
  static void empty_box(QLineEdit* e) {
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
  }
  static void press_space(QWidget* w) { QTest::keyClick(w, Qt::Key_Space); }
};

}  // namespace kolvex::test

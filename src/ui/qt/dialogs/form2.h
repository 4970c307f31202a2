// The settings dialog "設定". Every change goes into the settings record at
// once (text boxes on every keystroke), so a run in progress sees it from
// its next block on. Only the background colour, the lathe box and the
// time-format options act on the main window, and only through
// MainState::ui. Controls carry their form names as object names;
// control arrays are named Picture4_0 .. Picture4_12 and so on.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kolvex {
struct MainState;
}

namespace kolvex::qt {

class KolvexSettings;

// A colour swatch of the settings dialog: a filled box that reports clicks.
class ColorSwatch : public QFrame {
 public:
  explicit ColorSwatch(QWidget* parent);
  std::function<void()> on_click;
  void set_color(const QColor& c);
  QColor color() const;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};

class Form2 : public QWidget {
 public:
  Form2(MainState& st, QWidget* owner);

  MainState& state() const { return st_; }

  // Fills the controls from the settings record and applies the load-time
  // rules: the lathe-box handling and the time-format option.
  void load_step();
  // Shows the file filter of the record again (it learns extensions when
  // a file is opened while the dialog is open).
  void show_file_filter();
  // "詳細設定...": creates the sub-dialog from the record if it is not
  // open, shows it and brings it to the front.
  void show_kolvex_settings();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void build_color_frame();
  void build_programs_frame();
  void build_lathe_frame();
  void build_settings_frame();

  // Handlers; none of them acts while load_step fills the controls.
  void number_changed(double& setting, const QString& text);
  void text_changed(std::string& setting, const QString& text);
  void flag_changed(double& setting, bool ticked);
  void lathe_clicked(bool ticked);
  void lathe_own_controls(bool ticked);
  void option_chosen(int index);
  void dialect_chosen(int index);
  void browse(int index);
  void swatch_clicked(int index);

  MainState& st_;
  bool loading_ = false;

  std::array<ColorSwatch*, 13> picture4_{};
  QLineEdit* text1_ = nullptr;              // rapid_rate
  QLineEdit* text2_ = nullptr;              // tool_change_time
  QLineEdit* text3_ = nullptr;              // editor_path
  QLineEdit* text4_ = nullptr;              // file_filter
  QLineEdit* text8_ = nullptr;              // transfer_program
  QLineEdit* text9_ = nullptr;              // draw_wait_ms
  QLineEdit* text10_ = nullptr;             // fast_feed_threshold
  std::array<QLineEdit*, 3> text7_{};       // reference_point
  QCheckBox* check1_ = nullptr;             // radius_programming
  QCheckBox* check2_ = nullptr;             // absolute_default
  QCheckBox* check3_ = nullptr;             // g50_tool_tip
  QCheckBox* check4_ = nullptr;             // lathe_mode
  QCheckBox* check5_ = nullptr;             // no_stop_at_end
  QCheckBox* check6_ = nullptr;             // skip_o8000_calls
  std::array<QRadioButton*, 3> option1_{};  // time_format
  std::array<QPushButton*, 2> command1_{};  // browse: editor, transfer
  QPushButton* command2_ = nullptr;         // 閉じる
  QPushButton* command_kolvex_ = nullptr;   // 詳細設定...
  QPointer<KolvexSettings> kolvex_settings_;
  QComboBox* combo1_ = nullptr;  // dialect: 従来, 標準
};

// A program path as the editor and transfer commands read it: those are
// command lines of their own, split into words at blanks, so a chosen path
// with blanks (or quotes) is put in double quotes to stay one word.
std::string command_word(const std::string& path);

}  // namespace kolvex::qt

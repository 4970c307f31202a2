// The version dialog "<title>のﾊﾞｰｼﾞｮﾝ情報": the program's name, version and
// version texts, with buttons for the system information, the support
// mail address and the support web page. Modeless; "OK", Enter and Esc
// close it, and closing destroys it.
#pragma once

#include <QDialog>
#include <string>

namespace kolvex {
struct MainState;
}

namespace kolvex::qt {

// What the build fixes about the program.
struct BuildInfo {
  std::string title;  // the application title, as in the window caption
  int major, minor, revision;
  std::string description, trademarks, copyright, comments, company;
  std::string support_mail_address;
  std::string support_web_page;
};
const BuildInfo& build_info();

// "1.4.7": the version numbers as plain integers joined by points.
std::string version_text(const BuildInfo& b);

class FrmAbout : public QDialog {
 public:
  FrmAbout(MainState& st, QWidget* owner);
  MainState& state() const { return st_; }

  // Esc lands here: it presses cmdOK.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  MainState& st_;
  class QPushButton* ok_ = nullptr;
};

}  // namespace kolvex::qt

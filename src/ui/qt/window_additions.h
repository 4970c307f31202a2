// What the window offers beyond its classic controls, each an addition
// that leaves those controls as they are: the program listing beside the
// drawing. Kept apart from Window so that each stays small; Window only
// creates it and tells it about picks.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <string>
#include <vector>

namespace kolvex {
struct MainState;
}

namespace kolvex::qt {

class Form1;
class ListingPanel;
class Window;

class WindowAdditions : public QObject {
 public:
  explicit WindowAdditions(Window& w);
  ~WindowAdditions() override;

  ListingPanel* listing() const { return listing_; }
  // Shows or hides the listing (the menu entry "プログラム表示", Ctrl+L)
  // and stores the choice in the settings.
  void set_listing_visible(bool on);
  // Start-up has read the settings file (the window is not shown yet).
  void settings_loaded();
  void set_listing_width(int pixels);
  // A pick found the block of line (1-based) in the file.
  void picked(std::size_t line);
  // A click on line row (0-based) of the listing: every segment it draws.
  void line_chosen(int row);
  // Once per interval: the listing follows the run and the file.
  void poll();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void place_listing();
  std::vector<std::string> call_chain() const;

  Window& window_;
  Form1& form_;
  MainState& st_;
  ListingPanel* listing_;
  QTimer poll_timer_;
};

}  // namespace kolvex::qt

// Watches the current program file for an editor's save: a write in
// place, and a new file renamed over the old one (which replaces the
// watched file, so its folder is watched too). Notifications are gathered
// until the file has been quiet for a moment, since editors write in
// several steps; then the file's size, time and identity say whether it
// really changed.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>

#include "common/files.h"

namespace kolvex::qt {

class FileWatch : public QObject {
 public:
  explicit FileWatch(QObject* parent = nullptr);
  // Starts watching path (empty: nothing), as it is now.
  void watch(const std::string& path);
  const std::string& path() const { return path_; }

  // The file's content was replaced or rewritten (also: it came back
  // after it was removed).
  std::function<void()> on_changed;
  // The file is gone (removed, or renamed away).
  std::function<void()> on_removed;

  // Milliseconds of quiet before the file is looked at.
  static constexpr int settle_ms = 150;

 private:
  struct Signature {
    bool exists = false;
    FileStamp stamp;
    bool operator==(const Signature&) const = default;
  };
  static Signature signature_of(const std::string& path);
  void check();
  void rewatch();

  QFileSystemWatcher watcher_;
  QTimer settle_;
  std::string path_;
  Signature last_;
};

}  // namespace kolvex::qt

#include "ui/qt/file_watch.h"

#include <filesystem>

namespace kolvex::qt {

FileWatch::FileWatch(QObject* parent) : QObject(parent) {
  settle_.setSingleShot(true);
  settle_.setInterval(settle_ms);
  QObject::connect(&settle_, &QTimer::timeout, this, [this] { check(); });
  auto poke = [this](const QString&) {
    if (!path_.empty()) settle_.start();
  };
  QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, this, poke);
  QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, poke);
}

FileWatch::Signature FileWatch::signature_of(const std::string& path) {
  Signature s;
  s.exists = !path.empty() && stamp_of(path, s.stamp);
  return s;
}

void FileWatch::watch(const std::string& path) {
  if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  settle_.stop();
  path_ = path;
  last_ = signature_of(path_);
  rewatch();
}

void FileWatch::rewatch() {
  if (path_.empty()) return;
  const QString file = QString::fromStdString(path_);
  if (last_.exists && !watcher_.files().contains(file)) watcher_.addPath(file);
  std::error_code ec;
  const std::string dir = std::filesystem::absolute(path_, ec).parent_path().string();
  const QString folder = QString::fromStdString(dir);
  if (!dir.empty() && !watcher_.directories().contains(folder)) watcher_.addPath(folder);
}

void FileWatch::check() {
  const Signature now = signature_of(path_);
  if (now == last_) return;
  const bool was = last_.exists;
  last_ = now;
  // A replaced file is a new one: the watch on the old one has gone.
  if (now.exists) {
    const QString file = QString::fromStdString(path_);
    watcher_.removePath(file);
    watcher_.addPath(file);
  }
  if (!now.exists) {
    if (was && on_removed) on_removed();
  } else if (on_changed) {
    on_changed();
  }
}

}  // namespace kolvex::qt

// Reading a file whole and replacing a file without ever leaving a part of
// it: the one place where the program, settings and pictures meet the
// filesystem. Paths are the bytes they are (a Shift-JIS name from an
// archive unpacked on another machine stays those bytes).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kolvex {

enum class ReadResult {
  ok,
  // Missing, not a regular file (a pipe would wait for a writer, a device
  // such as /dev/zero never ends) or not readable by us.
  cannot_open,
  // Opened, but a read failed or the memory ran out before the end: what
  // was read is not the file, so it is none of it.
  incomplete,
};

// Reads a regular file whole into bytes (cleared first, left empty unless
// the result is ok). `between`, when given, is called after every
// megabyte read, so that a long read can let events in.
ReadResult read_regular_file(const std::string& path, std::string& bytes,
                             const std::function<void()>& between = {});

// What tells one state of a file from another: device, inode, size and
// the modification and change times to the nanosecond.
struct FileStamp {
  unsigned long long device = 0, inode = 0;
  long long size = -1, modified_ns = 0, changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
// False (the stamp untouched) when the path names nothing that can be
// stated.
bool stamp_of(const std::string& path, FileStamp& stamp);

// A file's bytes copied into memory mapped for them alone: one copy (the
// system's), where reading into a string copies every byte twice and
// faults its pages in one at a time.
class FileCopy {
 public:
  FileCopy() = default;
  ~FileCopy();
  FileCopy(FileCopy&& other) noexcept;
  FileCopy& operator=(FileCopy&& other) noexcept;
  FileCopy(const FileCopy&) = delete;
  FileCopy& operator=(const FileCopy&) = delete;
  std::string_view bytes() const { return {static_cast<const char*>(memory_), size_}; }
  // Given bytes, for tests.
  static FileCopy holding(std::string_view bytes);

 private:
  friend ReadResult read_file_copy(const std::string&, FileCopy&, const std::function<void()>&);
  void* memory_ = nullptr;
  std::size_t size_ = 0;
};

// Reads a regular file whole into a copy (`between` as for
// read_regular_file). `incomplete` also when the file is not the size it
// had when opened by the end of the read (it is being written).
ReadResult read_file_copy(const std::string& path, FileCopy& copy,
                          const std::function<void()>& between = {});

// A file read whole ahead of when it is wanted (on a thread of its own),
// with the stamp it had before the read and after it.
struct ReadAhead {
  std::string path;
  FileStamp before, after;
  ReadResult result = ReadResult::cannot_open;
  FileCopy copy;
};
ReadAhead read_ahead(const std::string& path);

// True when both paths name one existing file (the same device and inode,
// links followed), however they are spelt.
bool same_file(const std::string& a, const std::string& b);

// True when path names a regular file that we may open for reading.
bool regular_file_readable(const std::string& path);

// A new content for a file, written beside it and renamed over it at
// commit, so that a full disk, a kill or a failed write leaves the old file
// byte for byte. Unlike a plain create-and-rename it
// - follows a symbolic link and replaces the file it points to (a settings
//   file kept in a dotfiles repository stays a link);
// - refuses anything but a regular file (a FIFO or a device node named as
//   the file is never replaced by a regular file);
// - refuses a file that has no write permission for its owner or that we
//   could not open for writing: a read-only file stays read-only, for root
//   too;
// - keeps the mode, the owner and group (where we may) and the access ACL
//   of the old file;
// - creates its temporary with O_CREAT|O_EXCL|O_NOFOLLOW as
//   "<name>.kolvex-tmp-<pid>-<12 hex digits>" beside the file, so a link
//   planted at a guessed name is never written through;
// - removes temporaries of the same file that an earlier, killed save left
//   behind: only names of exactly that form, regular files of our user,
//   whose process is gone or that are older than a minute (a second copy
//   of the program may be saving at this moment). Anything else beside the
//   file, whatever its name, is left alone.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Prepares the temporary; false (with error()) when the file may not or
  // cannot be replaced.
  bool begin(const std::string& path);
  // Appends bytes; false once any write has failed.
  bool write(std::string_view bytes);
  // Cuts what was written back to size bytes (a drawing that starts over).
  bool truncate(std::size_t size);
  std::size_t size() const { return size_; }
  // Flushes to the disk, closes and renames over the target. False, with
  // the old file untouched and the temporary removed, on any failure.
  bool commit();
  // Drops the temporary; the old file stays.
  void abandon();

  // What went wrong, for a message ("No space left on device").
  const std::string& error() const { return error_; }
  // The file that commit replaces (the link's target for a link).
  const std::string& target() const { return target_; }
  const std::string& temporary() const { return temp_; }

 private:
  bool fail(const std::string& what, int err);
  int fd_ = -1;
  std::size_t size_ = 0;
  bool failed_ = false;
  std::string target_, temp_, error_;
};

// The whole content at once; false (with *error) on failure.
bool replace_file(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// True when name (a bare file name) has the exact form of a temporary that
// FileReplacement makes for target; pid receives its process number.
bool is_own_temporary_name(const std::string& target, const std::string& name, long long& pid);

// Removes leftover temporaries of target (see FileReplacement); called by
// begin. older_than_s: age from which a temporary counts as stale even
// when its process number is in use again.
void remove_stale_temporaries(const std::string& target, int older_than_s = 60);

}  // namespace kolvex

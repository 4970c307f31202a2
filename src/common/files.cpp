#include "common/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <new>
#include <random>

namespace kolvex {

namespace {

std::string dir_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path finally names: symbolic links followed (also a dangling
// one, whose target a save creates). Empty after too many links.
std::string resolve_links(std::string path, struct stat& info, bool& exists) {
  for (int depth = 0; depth < 40; ++depth) {
    if (::lstat(path.c_str(), &info) != 0) {
      exists = false;
      return path;
    }
    if (!S_ISLNK(info.st_mode)) {
      exists = true;
      return path;
    }
    std::string link(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return {};
    link.resize(static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : dir_of(path) + "/" + link;
  }
  return {};
}

constexpr std::size_t temporary_random_digits = 12;

std::string random_suffix() {
  std::random_device rd;
  const unsigned long long v = (static_cast<unsigned long long>(rd()) << 32) ^ rd();
  static const char hex[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < temporary_random_digits; ++i) s.push_back(hex[(v >> (4 * i)) & 0xF]);
  return s;
}

bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

namespace {
// A regular file opened for reading, its status in info; -1 for anything
// else. O_NONBLOCK: opening a FIFO must not wait for a writer before the
// type is known.
int open_regular(const std::string& path, struct stat& info) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

ReadResult read_regular_file(const std::string& path, std::string& bytes,
                             const std::function<void()>& between) {
  bytes.clear();
  struct stat info;
  const int fd = open_regular(path, info);
  if (fd < 0) return ReadResult::cannot_open;
  ReadResult result = ReadResult::ok;
  try {
    // One allocation of the file's size instead of a doubling buffer: a
    // large program then takes its own size in memory, not up to twice it.
    if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buf[1 << 16];
    constexpr std::size_t piece = std::size_t{1} << 20;
    std::size_t next_pause = piece;
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        result = ReadResult::incomplete;
        break;
      }
      bytes.append(buf, static_cast<std::size_t>(n));
      if (between && bytes.size() >= next_pause) {
        next_pause = bytes.size() + piece;
        between();
      }
    }
  } catch (const std::bad_alloc&) {
    result = ReadResult::incomplete;
  }
  ::close(fd);
  if (result != ReadResult::ok) {
    bytes.clear();
    bytes.shrink_to_fit();
  }
  return result;
}

bool stamp_of(const std::string& path, FileStamp& stamp) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  stamp.device = static_cast<unsigned long long>(info.st_dev);
  stamp.inode = static_cast<unsigned long long>(info.st_ino);
  stamp.size = static_cast<long long>(info.st_size);
  stamp.modified_ns = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL +
                      static_cast<long long>(info.st_mtim.tv_nsec);
  stamp.changed_ns = static_cast<long long>(info.st_ctim.tv_sec) * 1000000000LL +
                     static_cast<long long>(info.st_ctim.tv_nsec);
  return true;
}

FileCopy::~FileCopy() {
  if (memory_) ::munmap(memory_, size_);
}

FileCopy::FileCopy(FileCopy&& other) noexcept : memory_(other.memory_), size_(other.size_) {
  other.memory_ = nullptr;
  other.size_ = 0;
}

FileCopy& FileCopy::operator=(FileCopy&& other) noexcept {
  if (this != &other) {
    if (memory_) ::munmap(memory_, size_);
    memory_ = other.memory_;
    size_ = other.size_;
    other.memory_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

namespace {
void* map_memory(std::size_t size) {
  void* m = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return m == MAP_FAILED ? nullptr : m;
}
}  // namespace

FileCopy FileCopy::holding(std::string_view bytes) {
  FileCopy c;
  if (bytes.empty()) return c;
  c.memory_ = map_memory(bytes.size());
  if (!c.memory_) throw std::bad_alloc();
  c.size_ = bytes.size();
  std::memcpy(c.memory_, bytes.data(), bytes.size());
  return c;
}

ReadResult read_file_copy(const std::string& path, FileCopy& copy,
                          const std::function<void()>& between) {
  copy = FileCopy{};
  struct stat info;
  const int fd = open_regular(path, info);
  if (fd < 0) return ReadResult::cannot_open;
  const auto size = static_cast<std::size_t>(info.st_size);
  FileCopy c;
  if (size > 0) {
    c.memory_ = map_memory(size);
    if (!c.memory_) {
      ::close(fd);
      return ReadResult::incomplete;
    }
    c.size_ = size;
  }
  // Pieces of a megabyte: the pages are faulted in as the system copies
  // into them, and `between` comes often enough to let events in.
  constexpr std::size_t piece = std::size_t{1} << 20;
  char* const base = static_cast<char*>(c.memory_);
  std::size_t got = 0, next_pause = piece;
  ReadResult result = ReadResult::ok;
  while (got < size) {
    // The piece's pages made at once rather than one fault at a time as
    // the read copies in (a system without it says no, and the read
    // faults them in as before).
    ::madvise(base + got, std::min(piece, size - got), MADV_POPULATE_WRITE);
    const ssize_t n = ::read(fd, base + got, std::min(piece, size - got));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      result = ReadResult::incomplete;
      break;
    }
    got += static_cast<std::size_t>(n);
    // As read_regular_file: after every whole megabyte.
    if (between && got >= next_pause) {
      next_pause = got + piece;
      between();
    }
  }
  if (result == ReadResult::ok && got == size) {
    char probe;
    ssize_t more;
    do {
      more = ::read(fd, &probe, 1);
    } while (more < 0 && errno == EINTR);
    if (more != 0) result = ReadResult::incomplete;  // longer than it was
  } else {
    result = ReadResult::incomplete;  // shorter than it was, or a read failed
  }
  ::close(fd);
  if (result == ReadResult::ok) copy = std::move(c);
  return result;
}

ReadAhead read_ahead(const std::string& path) {
  ReadAhead r;
  r.path = path;
  if (!stamp_of(path, r.before)) return r;
  r.result = read_file_copy(path, r.copy);
  if (!stamp_of(path, r.after)) r.result = ReadResult::cannot_open;
  return r;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat x, y;
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

bool regular_file_readable(const std::string& path) {
  struct stat info;
  const int fd = open_regular(path, info);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

namespace {
std::string temporary_prefix(const std::string& target) {
  return base_of(target) + ".kolvex-tmp-";
}
}  // namespace

bool is_own_temporary_name(const std::string& target, const std::string& name, long long& pid) {
  const std::string prefix = temporary_prefix(target);
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  // <name>.kolvex-tmp-<pid>-<12 hex digits>, nothing more and nothing less.
  std::size_t i = prefix.size();
  pid = 0;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < (1LL << 31))
    pid = pid * 10 + (name[i++] - '0');
  if (i == prefix.size() || pid <= 0 || i >= name.size() || name[i] != '-') return false;
  ++i;
  if (name.size() - i != temporary_random_digits) return false;
  for (; i < name.size(); ++i)
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
  return true;
}

void remove_stale_temporaries(const std::string& target, int older_than_s) {
  const std::string dir = dir_of(target);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const std::time_t now = std::time(nullptr);
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    long long pid = 0;
    if (!is_own_temporary_name(target, name, pid)) continue;
    const std::string path = dir + "/" + name;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) continue;
    // What a save creates: a regular file of our own user. A link or
    // another user's file under such a name is not ours to remove.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    const bool process_gone =
        pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    const bool old = now - info.st_mtime > older_than_s;
    if (process_gone || old) ::unlink(path.c_str());
  }
  ::closedir(d);
}

FileReplacement::~FileReplacement() {
  abandon();
}

bool FileReplacement::fail(const std::string& what, int err) {
  failed_ = true;
  error_ = what + (err ? std::string(": ") + std::strerror(err) : std::string());
  return false;
}

bool FileReplacement::begin(const std::string& path) {
  abandon();
  failed_ = false;
  error_.clear();
  size_ = 0;
  struct stat old;
  bool exists = false;
  target_ = resolve_links(path, old, exists);
  if (target_.empty()) return fail("too many symbolic links", ELOOP);
  if (exists) {
    if (!S_ISREG(old.st_mode)) return fail("not a regular file", 0);
    if (!(old.st_mode & S_IWUSR)) return fail("the file is read-only", EACCES);
    const int probe = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) return fail("cannot write", errno);
    ::close(probe);
  }
  remove_stale_temporaries(target_);
  for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
    temp_ = dir_of(target_) + "/" + temporary_prefix(target_) + std::to_string(::getpid()) + "-" +
            random_suffix();
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int err = errno;
    temp_.clear();
    return fail("cannot create a file beside it", err);
  }
  if (exists) {
    // Owner first: changing it may clear the set-id bits the mode restores.
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
      // Another user's file in our folder keeps our ownership; its group
      // we may still be able to keep.
      [[maybe_unused]] int ignored = ::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    }
    ::fchmod(fd_, old.st_mode & 07777);
    char acl[4096];
    const ssize_t n = ::getxattr(target_.c_str(), "system.posix_acl_access", acl, sizeof acl);
    if (n > 0) ::fsetxattr(fd_, "system.posix_acl_access", acl, static_cast<std::size_t>(n), 0);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
  }
  return true;
}

bool FileReplacement::write(std::string_view bytes) {
  if (failed_ || fd_ < 0) return false;
  if (!write_all(fd_, bytes.data(), bytes.size())) return fail("cannot write", errno);
  size_ += bytes.size();
  return true;
}

bool FileReplacement::truncate(std::size_t size) {
  if (failed_ || fd_ < 0) return false;
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0 ||
      ::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0)
    return fail("cannot write", errno);
  size_ = size;
  return true;
}

bool FileReplacement::commit() {
  if (fd_ < 0) return false;
  bool ok = !failed_;
  if (ok && ::fsync(fd_) != 0) ok = fail("cannot write", errno);
  if (::close(fd_) != 0 && ok) ok = fail("cannot write", errno);
  fd_ = -1;
  if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) ok = fail("cannot replace", errno);
  if (!ok) {
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  // The rename itself reaches the disk with the folder.
  const int dir = ::open(dir_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void FileReplacement::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool replace_file(const std::string& path, std::string_view bytes, std::string* error) {
  FileReplacement f;
  const bool ok = f.begin(path) && f.write(bytes) && f.commit();
  if (!ok && error) *error = f.error();
  return ok;
}

}  // namespace kolvex

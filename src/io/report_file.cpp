#include "io/report_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "io/errors.hpp"

namespace planefe {
namespace {

bool write_all(int fd, std::string_view s) {
    std::size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

using Pieces = std::deque<std::string>;

bool write_all(int fd, const Pieces& parts, std::size_t from = 0) {
    for (std::size_t k = from; k < parts.size(); ++k)
        if (!write_all(fd, std::string_view(parts[k]))) return false;
    return true;
}

std::size_t size_of(const Pieces& parts) {
    std::size_t n = 0;
    for (const std::string& s : parts) n += s.size();
    return n;
}

// Rewrites a regular file where no temporary file may be made beside it. The
// old content is kept in memory and put back if the new one cannot be written,
// so that a full disk does not leave half a report.
int rewrite_in_place(const std::string& path, const Pieces& text) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return errno;
    std::string old;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return err;
        }
        old.append(buf, static_cast<std::size_t>(n));
    }
    int err = 0;
    auto put = [&](const Pieces& s) {
        return ::lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, s) &&
               ::ftruncate(fd, static_cast<off_t>(size_of(s))) == 0 && ::fsync(fd) == 0;
    };
    if (!put(text)) {
        err = errno;
        put(Pieces{old});
    }
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

}  // namespace

bool ReportFile::open(const std::string& name, std::string& why) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    ::close(fd);
    connected = true;
    path = name;
    return true;
}

void ReportFile::add_record(std::string& to, std::string_view rec, bool keep_open) {
    to += rec;
    if (!keep_open) to += "\r\n";
}

ReportFile::~ReportFile() { discard_ahead(); }

void ReportFile::start() {
    discard_ahead();
    text.clear();
}

void ReportFile::discard_ahead() {
    if (ahead_fd_ >= 0) {
        ::close(ahead_fd_);
        ::unlink(ahead_tmp_.c_str());
    }
    ahead_fd_ = -1;
    ahead_tried_ = false;
    ahead_pieces_ = 0;
    ahead_err_ = 0;
    ahead_bytes_ = 0;
    direct_ = false;
    std::free(block_);
    block_ = nullptr;
    staged_ = 0;
}

namespace {

// The real path of a regular file and the pattern of a temporary file beside it.
bool beside(const std::string& path, std::string& target, std::string& tmp) {
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real)) return false;
    target = real;
    std::string dir = target.substr(0, target.find_last_of('/') + 1);
    std::string base = target.substr(target.find_last_of('/') + 1);
    tmp = dir + "." + base + ".XXXXXX";
    return true;
}

}  // namespace

namespace {

// Direct writes: whole blocks from an aligned buffer at aligned offsets.
constexpr std::size_t BLOCK = std::size_t{8} << 20;
constexpr std::size_t ALIGN = 4096;

bool set_direct(int fd, bool on) {
    int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
}

}  // namespace

bool ReportFile::write_ahead(const std::string& piece) {
    if (!ahead_tried_) {
        ahead_tried_ = true;
        struct stat st {};
        std::string target, tmp;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && beside(path, target, tmp)) {
            int fd = ::mkstemp(tmp.data());
            if (fd >= 0) {
                ahead_fd_ = fd;
                ahead_tmp_ = tmp;
                ahead_target_ = target;
                block_ = static_cast<char*>(std::aligned_alloc(ALIGN, BLOCK));
                direct_ = block_ && set_direct(fd, true);
            }
        }
    }
    if (ahead_fd_ < 0) return false;
    if (ahead_err_ == 0) put_ahead(piece.data(), piece.size());
    ++ahead_pieces_;
    return true;
}

// Bytes for the temporary file: gathered into whole blocks for direct
// writes, or written through the page cache with their writeback started.
void ReportFile::put_ahead(const char* data, std::size_t size) {
    if (!direct_) {
        if (!write_all(ahead_fd_, std::string_view(data, size))) {
            ahead_err_ = errno ? errno : EIO;
            return;
        }
        ::sync_file_range(ahead_fd_, ahead_bytes_, static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
        ahead_bytes_ += static_cast<long long>(size);
        return;
    }
    while (size > 0) {
        std::size_t n = std::min(size, BLOCK - staged_);
        std::memcpy(block_ + staged_, data, n);
        staged_ += n;
        data += n;
        size -= n;
        ahead_bytes_ += static_cast<long long>(n);
        if (staged_ < BLOCK) continue;
        staged_ = 0;
        if (write_all(ahead_fd_, std::string_view(block_, BLOCK))) continue;
        // A file system that refuses direct writes (or a short write that
        // left the file unaligned): the rest of the block goes through the
        // page cache, from where the file stands, which also names a real
        // failure; so does all that follows.
        direct_ = false;
        long long start = ahead_bytes_ - static_cast<long long>(BLOCK);
        off_t at = ::lseek(ahead_fd_, 0, SEEK_CUR);
        if (at < start || at > ahead_bytes_ || !set_direct(ahead_fd_, false) ||
            !write_all(ahead_fd_, std::string_view(block_ + (at - start), static_cast<std::size_t>(ahead_bytes_ - at)))) {
            ahead_err_ = errno ? errno : EIO;
            return;
        }
        put_ahead(data, size);
        return;
    }
}

// The staged tail of a direct file, through the page cache (its size is
// not a whole block); false on failure, errno set.
bool ReportFile::finish_ahead() {
    if (!direct_) return true;
    direct_ = false;
    return set_direct(ahead_fd_, false) && write_all(ahead_fd_, std::string_view(block_, staged_));
}

void ReportFile::commit() {
    auto fail = [&](int err) {
        discard_ahead();
        throw IoError{E_WRITE, "WRITE", path, std::string("the report cannot be written: ") + std::strerror(err)};
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail(errno);
    if (S_ISREG(st.st_mode)) {
        std::string target, tmp;
        int fd = -1;
        std::size_t from = 0;
        int err = 0;
        if (ahead_fd_ >= 0) {
            fd = ahead_fd_;
            tmp = ahead_tmp_;
            target = ahead_target_;
            from = ahead_pieces_;
            err = ahead_err_;
            if (err == 0 && !finish_ahead()) err = errno ? errno : EIO;
            ahead_fd_ = -1;
            discard_ahead();
        } else {
            if (!beside(path, target, tmp)) fail(errno);
            fd = ::mkstemp(tmp.data());
        }
        if (fd >= 0) {
            bool ok = err == 0;
            if (ok && !write_all(fd, text, from)) ok = false, err = errno;
            if (ok && ::fchmod(fd, st.st_mode & 07777) != 0) ok = false, err = errno;
            if (ok && ::fsync(fd) != 0) ok = false, err = errno;
            if (::close(fd) != 0 && ok) ok = false, err = errno;
            if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) ok = false, err = errno;
            if (!ok) {
                ::unlink(tmp.c_str());
                fail(err);
            }
            return;
        }
        // A folder where no new file may be made: the file itself is rewritten.
        if (errno != EACCES && errno != EPERM && errno != EROFS) fail(errno);
        if (int e = rewrite_in_place(path, text)) fail(e);
        return;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) fail(errno);
    bool ok = write_all(fd, text);
    int err = errno;
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (!ok) fail(err);
}

}  // namespace planefe

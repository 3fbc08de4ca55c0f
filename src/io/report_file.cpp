#include "io/report_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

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

bool write_all(int fd, const std::deque<std::string>& parts, std::size_t from) {
    for (std::size_t k = from; k < parts.size(); ++k)
        if (!write_all(fd, std::string_view(parts[k]))) return false;
    return true;
}

bool is_regular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Direct writes: whole blocks from an aligned buffer at aligned offsets.
constexpr std::size_t BLOCK = std::size_t{8} << 20;
constexpr std::size_t ALIGN = 4096;

bool set_direct(int fd, bool on) {
    int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
}

}  // namespace

bool ReportFile::open(const std::string& name, std::string& why) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    ::close(fd);
    if (is_regular(name)) {
        why = output_problem(name);
        if (!why.empty()) return false;
    }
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
    discard_output(ahead_);
    ahead_tried_ = false;
    ahead_pieces_ = 0;
    ahead_err_ = 0;
    ahead_bytes_ = 0;
    direct_ = false;
    std::free(block_);
    block_ = nullptr;
    staged_ = 0;
}

bool ReportFile::write_ahead(const std::string& piece) {
    if (!ahead_tried_) {
        ahead_tried_ = true;
        // Where the temporary file cannot be made, commit says why.
        if (is_regular(path) && open_output(path, ahead_) == 0) {
            block_ = static_cast<char*>(std::aligned_alloc(ALIGN, BLOCK));
            direct_ = block_ && set_direct(ahead_.fd, true);
        } else {
            ahead_.fd = -1;
        }
    }
    if (ahead_.fd < 0) return false;
    if (ahead_err_ == 0) put_ahead(piece.data(), piece.size());
    ++ahead_pieces_;
    return true;
}

// Bytes for the temporary file: gathered into whole blocks for direct
// writes, or written through the page cache with their writeback started.
void ReportFile::put_ahead(const char* data, std::size_t size) {
    int fd = ahead_.fd;
    if (!direct_) {
        if (!write_all(fd, std::string_view(data, size))) {
            ahead_err_ = errno ? errno : EIO;
            return;
        }
        ::sync_file_range(fd, ahead_bytes_, static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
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
        if (write_all(fd, std::string_view(block_, BLOCK))) continue;
        // A file system that refuses direct writes (or a short write that
        // left the file unaligned): the rest of the block goes through the
        // page cache, from where the file stands, which also names a real
        // failure; so does all that follows.
        direct_ = false;
        long long start = ahead_bytes_ - static_cast<long long>(BLOCK);
        off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (at < start || at > ahead_bytes_ || !set_direct(fd, false) ||
            !write_all(fd, std::string_view(block_ + (at - start), static_cast<std::size_t>(ahead_bytes_ - at)))) {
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
    return set_direct(ahead_.fd, false) && write_all(ahead_.fd, std::string_view(block_, staged_));
}

void ReportFile::commit() {
    auto fail = [&](const std::string& why) {
        discard_ahead();
        throw IoError{E_WRITE, "WRITE", path, "the report cannot be written: " + why};
    };
    OutputFile f;
    std::size_t from = 0;
    int err = 0;
    if (ahead_.fd >= 0) {
        err = ahead_err_;
        if (err == 0 && !finish_ahead()) err = errno ? errno : EIO;
        f = std::exchange(ahead_, OutputFile{});
        from = ahead_pieces_;
        discard_ahead();
    } else if (int e = open_output(path, f)) {
        std::string why = output_problem(path);
        fail(why.empty() ? std::strerror(e) : why);
    }
    if (err == 0 && !write_all(f.fd, text, from)) err = errno ? errno : EIO;
    if (err != 0) {
        discard_output(f);
        fail(std::strerror(err));
    }
    if (int e = commit_output(f, true)) fail(std::strerror(e));
}

}  // namespace planefe

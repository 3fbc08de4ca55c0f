#include "io/report_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
}

void ReportFile::write_ahead(std::string& piece) {
    if (!ahead_tried_) {
        ahead_tried_ = true;
        // Where the temporary file cannot be made, commit says why.
        if (is_regular(path) && open_output(path, ahead_) != 0) ahead_.fd = -1;
    }
    if (ahead_.fd < 0) return;
    if (ahead_err_ == 0 && !write_all(ahead_.fd, std::string_view(piece))) ahead_err_ = errno ? errno : EIO;
    std::string().swap(piece);
    ++ahead_pieces_;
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
        f = std::exchange(ahead_, OutputFile{});
        from = ahead_pieces_;
        err = ahead_err_;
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

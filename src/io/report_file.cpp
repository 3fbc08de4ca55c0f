#include "io/report_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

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

bool write_all(int fd, const std::vector<std::string>& parts) {
    for (const std::string& s : parts)
        if (!write_all(fd, std::string_view(s))) return false;
    return true;
}

std::size_t size_of(const std::vector<std::string>& parts) {
    std::size_t n = 0;
    for (const std::string& s : parts) n += s.size();
    return n;
}

// Rewrites a regular file where no temporary file may be made beside it. The
// old content is kept in memory and put back if the new one cannot be written,
// so that a full disk does not leave half a report.
int rewrite_in_place(const std::string& path, const std::vector<std::string>& text) {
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
    auto put = [&](const std::vector<std::string>& s) {
        return ::lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, s) &&
               ::ftruncate(fd, static_cast<off_t>(size_of(s))) == 0 && ::fsync(fd) == 0;
    };
    if (!put(text)) {
        err = errno;
        put({old});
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

void ReportFile::commit() {
    auto fail = [&](int err) {
        throw IoError{E_WRITE, "WRITE", path, std::string("the report cannot be written: ") + std::strerror(err)};
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail(errno);
    if (S_ISREG(st.st_mode)) {
        char real[PATH_MAX];
        if (!::realpath(path.c_str(), real)) fail(errno);
        std::string target = real;
        std::string dir = target.substr(0, target.find_last_of('/') + 1);
        std::string base = target.substr(target.find_last_of('/') + 1);
        std::string tmp = dir + "." + base + ".XXXXXX";
        int fd = ::mkstemp(tmp.data());
        if (fd >= 0) {
            bool ok = write_all(fd, text);
            int err = errno;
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
        if (int err = rewrite_in_place(path, text)) fail(err);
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

/*
 * Gathers the report as text in memory and puts it on disk in one go. open checks that the name
 * can be written and keeps it, record only appends, and commit, which needs the path from open,
 * writes the whole text. A regular file is replaced through a temporary file beside it; other
 * targets, and files in a folder that takes no new file, are rewritten in place.
 */
#include "report_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "errors.hpp"

namespace planefe {
namespace {

bool write_all(int fd, const std::string& s) {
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

}  // namespace

bool ReportFile::open(const std::string& name, std::string& why) {
    // Without O_TRUNC an existing report keeps its contents until commit, so a run that ends
    // earlier leaves it as it was.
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

void ReportFile::record(std::string_view rec, bool keep_open) {
    text += rec;
    if (!keep_open) text += "\r\n";
}

void ReportFile::commit() {
    auto fail = [&](int err) {
        throw IoError{E_WRITE, "WRITE", path, std::string("the report cannot be written: ") + std::strerror(err)};
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail(errno);
    if (S_ISREG(st.st_mode)) {
        char real[PATH_MAX];
        // rename would replace a symbolic link itself, so the link is resolved first and the file
        // behind it becomes the target.
        if (!::realpath(path.c_str(), real)) fail(errno);
        std::string target = real;
        std::string dir = target.substr(0, target.find_last_of('/') + 1);
        std::string base = target.substr(target.find_last_of('/') + 1);
        std::string tmp = dir + "." + base + ".XXXXXX";
        int fd = ::mkstemp(tmp.data());
        if (fd >= 0) {
            bool ok = write_all(fd, text);
            int err = errno;
            // mkstemp creates the file for its owner alone; the old report's permission bits are
            // carried over.
            if (ok && ::fchmod(fd, st.st_mode & 07777) != 0) ok = false, err = errno;
            // The data must reach the disk before the rename gives it the report's name.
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
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) fail(errno);
    bool ok = write_all(fd, text);
    int err = errno;
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (!ok) fail(err);
}

}  // namespace planefe

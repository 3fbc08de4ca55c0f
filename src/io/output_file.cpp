/*
 * Writes an output file under a temporary name beside its target and renames it on commit, so an
 * existing file keeps its old content until the new one is complete. A target that exists but is
 * not a regular file, such as a device, is written directly instead. After a successful
 * open_output, the caller ends with commit_output or discard_output; output_problem tries the same
 * conditions beforehand and leaves no file behind.
 */
#include "io/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cleanup.hpp"

namespace planefe {
namespace {

// The folder part of a path with its slash ("" for a bare name).
std::string folder_of(const std::string& p) {
    std::size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? "" : p.substr(0, slash + 1);
}

// The last target of a chain of symbolic links, which need not exist yet;
// 0 or ELOOP.
int resolve_links(const std::string& path, std::string& target) {
    target = path;
    // The bound ends a cycle of links, which would otherwise be followed for ever.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        // A path that does not exist also ends the chain with success, as the output may be a new
        // file.
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        std::vector<char> buf(PATH_MAX);
        ssize_t n = ::readlink(target.c_str(), buf.data(), buf.size());
        // readlink cuts a long target short without an error, so a full buffer is not followed.
        if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return 0;
        std::string to(buf.data(), static_cast<std::size_t>(n));
        // A relative link counts from the folder of the link: out/a pointing to b/r.txt becomes
        // out/b/r.txt.
        target = to[0] == '/' ? to : folder_of(target) + to;
    }
    return ELOOP;
}

// A new file of a unique name beside `target`, made with the permissions the
// umask leaves; its descriptor, or -1 with errno set.
int make_beside(const std::string& target, std::string& tmp) {
    static std::atomic<std::uint64_t> counter{0};
    std::string dir = folder_of(target), base = target.substr(dir.size());
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec ts {};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        // splitmix64 of the time, the process and a counter: names that
        // differ between processes and calls; O_EXCL settles the rest.
        std::uint64_t x = static_cast<std::uint64_t>(ts.tv_nsec) + (static_cast<std::uint64_t>(::getpid()) << 32) +
                          counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
        x ^= x >> 31;
        std::string tag;
        for (int k = 0; k < 6; ++k, x /= 62) tag += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[x % 62];
        // The same folder keeps the later rename within one file system. For out/r.txt the name is
        // out/.r.txt. and six characters.
        tmp = dir + "." + base + "." + tag;
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another attempt; other errors go straight back with
        // errno.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The folder of a target as a message names it.
std::string folder_name(const std::string& target) {
    std::string dir = folder_of(target);
    // The root folder "/" keeps its slash, as it would otherwise become empty.
    if (dir.size() > 1) dir.pop_back();
    const char* named = dir.empty() ? "." : dir.c_str();
    char real[PATH_MAX];
    return std::string(::realpath(named, real) ? real : named);
}

}  // namespace

std::string output_problem(const std::string& path) {
    std::string target;
    if (int e = resolve_links(path, target)) return std::strerror(e);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
        if (!S_ISREG(st.st_mode)) return ::access(target.c_str(), W_OK) == 0 ? "" : std::strerror(errno);
    }
    // Replacing a regular file needs the right to create in its folder, not to write to the file,
    // so creating one is the test.
    std::string tmp;
    int fd = make_beside(target, tmp);
    if (fd < 0)
        return "no file can be made in its folder " + folder_name(target) + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(tmp.c_str());
    return "";
}

int open_output(const std::string& path, OutputFile& f) {
    // The reset forgets any descriptor and temporary name held before, so f must not be an output
    // still open.
    f = OutputFile{};
    f.path = path;
    if (int e = resolve_links(path, f.target)) return e;
    struct stat st {};
    if (::stat(f.target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        f.direct = true;
        f.fd = ::open(f.target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return f.fd < 0 ? errno : 0;
    }
    f.fd = make_beside(f.target, f.tmp);
    if (f.fd < 0) {
        f.tmp.clear();
        return errno;
    }
    f.cleanup = hold_for_cleanup(f.tmp);
    return 0;
}

int commit_output(OutputFile& f, bool durable) {
    int err = 0;
    if (!f.direct) {
        struct stat st {};
        // The rename puts a new file in place of the old, so the old permissions are copied over
        // first. If the target does not exist yet, those from the umask stay.
        if (::stat(f.target.c_str(), &st) == 0 && ::fchmod(f.fd, st.st_mode & 07777) != 0) err = errno;
        // The data must reach the disk before the rename, or a crash could leave the target's name
        // on incomplete content.
        if (err == 0 && durable && ::fsync(f.fd) != 0) err = errno;
    }
    // Closing can report a delayed write error, which must stop the rename; an earlier error takes
    // precedence.
    if (::close(f.fd) != 0 && err == 0) err = errno;
    f.fd = -1;
    if (!f.tmp.empty()) {
        if (err == 0 && ::rename(f.tmp.c_str(), f.target.c_str()) != 0) err = errno;
        if (err != 0) ::unlink(f.tmp.c_str());
        // Released only after the temporary name is renamed or removed, so the cleanup covers it
        // until then.
        release_cleanup(f.cleanup);
        f.cleanup = -1;
        f.tmp.clear();
    }
    return err;
}

// Does nothing after a commit, which leaves no descriptor and no temporary name. For a direct
// output it only closes: what was written stays.
void discard_output(OutputFile& f) {
    if (f.fd >= 0) ::close(f.fd);
    f.fd = -1;
    if (!f.tmp.empty()) {
        ::unlink(f.tmp.c_str());
        release_cleanup(f.cleanup);
        f.cleanup = -1;
        f.tmp.clear();
    }
}

}  // namespace planefe

// Runs a program, or a function of the test, in a child process: standard
// input fed through a pipe, both output streams and the exit status kept.
// The child can be held to a wall-clock time, a file size and an address
// space, and can run as an unprivileged user: the tests run as root, for whom
// permission bits do not hold.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/files.hpp"
#include "support/folder.hpp"

namespace support {

struct Result {
    int status = -1;  // the exit status, or 128 + the signal that ended the process
    std::string out;
    std::string err;
};

struct Options {
    std::vector<std::string> args;
    long long file_limit = -1;    // RLIMIT_FSIZE in bytes, as `ulimit -f` sets it
    long long memory_limit = -1;  // RLIMIT_AS in bytes
    long long data_limit = -1;    // RLIMIT_DATA in bytes (private writable mappings)
    long long stack_limit = -1;   // RLIMIT_STACK in bytes: every new thread reserves this much
    unsigned time_limit = 120;    // seconds of wall-clock time; then SIGALRM ends the child (status 142)
    bool unprivileged = false;    // run as user and group 65534 when started as root
    long long open_files_soft = -1;  // the soft RLIMIT_NOFILE alone, the hard limit left as it is
    std::vector<std::pair<std::string, std::string>> env = {};  // variables set in the child
};

inline bool is_root() { return ::geteuid() == 0; }

namespace detail {

inline bool set_limit(int resource, long long bytes) {
    if (bytes < 0) return true;
    rlimit r{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    return ::setrlimit(resource, &r) == 0;
}

// In the child: the streams, the working folder, the limits and the user;
// the process ends with status 126 when one of them cannot be set.
inline void enter(int in_fd, const std::string& out_path, const std::string& err_path, const std::string& dir,
                  const Options& opt) {
    // Above the three standard numbers, so that no dup2 below overwrites another.
    auto high = [](int fd) { return fd >= 0 && fd < 3 ? ::fcntl(fd, F_DUPFD, 3) : fd; };
    int i = high(in_fd);
    int o = high(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
    int e = high(::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
    if (i < 0 || o < 0 || e < 0 || (!dir.empty() && ::chdir(dir.c_str()) != 0)) ::_exit(126);
    if (::dup2(i, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
    ::close(i);
    ::close(o);
    ::close(e);
    ::signal(SIGPIPE, SIG_DFL);
    if (!set_limit(RLIMIT_FSIZE, opt.file_limit) || !set_limit(RLIMIT_AS, opt.memory_limit) ||
        !set_limit(RLIMIT_DATA, opt.data_limit) ||
        !set_limit(RLIMIT_STACK, opt.stack_limit))
        ::_exit(126);
    if (opt.open_files_soft >= 0) {
        rlimit r{};
        if (::getrlimit(RLIMIT_NOFILE, &r) != 0) ::_exit(126);
        r.rlim_cur = static_cast<rlim_t>(opt.open_files_soft);
        if (::setrlimit(RLIMIT_NOFILE, &r) != 0) ::_exit(126);
    }
    if (opt.unprivileged && is_root()) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
    }
    for (const auto& [name, value] : opt.env)
        if (::setenv(name.c_str(), value.c_str(), 1) != 0) ::_exit(126);
    // The alarm stays armed across exec: a child that hangs is ended by it.
    if (opt.time_limit > 0) ::alarm(opt.time_limit);
}

// A child under way: its process and where its streams go.
struct Child {
    pid_t pid = -1;
    std::shared_ptr<Folder> capture;
};

// Forks; the child runs `start` after entering its streams and limits, the
// parent feeds `input` (through the pipe's buffer: keep it small when the
// child is not waited for at once).
inline Child fork_child(const std::string& dir, const std::string& input, const Options& opt,
                        const std::function<void()>& start) {
    Child c;
    c.capture = std::make_shared<Folder>();
    std::string out_path = *c.capture / "out", err_path = *c.capture / "err";
    int in_pipe[2];
    if (::pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
    ::signal(SIGPIPE, SIG_IGN);  // a child that stops reading ends the feeding, not the test
    std::fflush(nullptr);        // nothing buffered here is written twice
    c.pid = ::fork();
    if (c.pid < 0) throw std::runtime_error("fork failed");
    if (c.pid == 0) {
        ::close(in_pipe[1]);
        enter(in_pipe[0], out_path, err_path, dir, opt);
        start();
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    std::size_t done = 0;
    while (done < input.size()) {
        ssize_t n = ::write(in_pipe[1], input.data() + done, input.size() - done);
        if (n <= 0) break;  // the child stopped reading
        done += static_cast<std::size_t>(n);
    }
    ::close(in_pipe[1]);
    return c;
}

}  // namespace detail

// Waits for a child and collects its outcome.
inline Result wait(const detail::Child& c) {
    int ws = 0;
    ::waitpid(c.pid, &ws, 0);
    Result r;
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.out = read_file(*c.capture / "out");
    r.err = read_file(*c.capture / "err");
    return r;
}

namespace detail {

inline Result in_child(const std::string& dir, const std::string& input, const Options& opt,
                       const std::function<void()>& start) {
    return wait(fork_child(dir, input, opt, start));
}

inline void exec(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    std::string name = exe;
    argv.push_back(name.data());
    for (std::string& a : words) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
}

}  // namespace detail

// Runs `exe` with `opt.args` in `dir` (the test's own folder when empty).
inline Result run(const std::string& exe, const std::string& dir, const std::string& input,
                  const Options& opt = {}) {
    return detail::in_child(dir, input, opt, [&] { detail::exec(exe, opt.args); });
}

// The same without waiting for it: wait(child) collects it.
inline detail::Child start(const std::string& exe, const std::string& dir, const std::string& input,
                           const Options& opt = {}) {
    return detail::fork_child(dir, input, opt, [&] { detail::exec(exe, opt.args); });
}

// Runs `body` in a child process; its return value is the exit status.
// `opt.args` is not used.
inline Result run_function(const std::function<int()>& body, const std::string& input = "",
                           const Options& opt = {}) {
    return detail::in_child("", input, opt, [&] {
        int status = body();
        std::fflush(nullptr);
        ::_exit(status);
    });
}

#ifdef PLANEFE_EXE
// The program itself.
inline Result run_planefe(const std::string& dir, const std::string& input, const Options& opt = {}) {
    return run(PLANEFE_EXE, dir, input, opt);
}

// `exe` on `ranks` MPI ranks of this machine: mpirun feeds rank 0 the
// input. As root too, and on more ranks than processors.
inline Result run_mpi(int ranks, const std::string& exe, const std::string& dir, const std::string& input,
                      const Options& opt = {}) {
    Options o = opt;
    o.args = {"--allow-run-as-root", "--oversubscribe", "-np", std::to_string(ranks), exe};
    o.args.insert(o.args.end(), opt.args.begin(), opt.args.end());
    return run(PLANEFE_MPIRUN, dir, input, o);
}

inline Result run_planefe_mpi(int ranks, const std::string& dir, const std::string& input, const Options& opt = {}) {
    return run_mpi(ranks, PLANEFE_EXE, dir, input, opt);
}
#endif

}  // namespace support

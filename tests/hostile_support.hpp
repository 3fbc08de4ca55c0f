// Runs the real executable in a folder of its own, with piped standard input,
// and collects its exit status and both output streams; plus the small file
// helpers the hostile-input, failing-disk and numerical-fault tests share.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace hostile {

struct Result {
    int status = -1;  // the exit status, or 128 + the signal that ended the process
    std::string out;
    std::string err;
};

struct Options {
    std::vector<std::string> args;
    long long file_limit = -1;  // RLIMIT_FSIZE in bytes, as `ulimit -f` sets it
    bool unprivileged = false;  // run as user and group 65534 when started as root
};

inline void put(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    if (!f) throw std::runtime_error("cannot write " + path);
}

inline std::string get(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "<missing>";
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::string> list(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline void remove_tree(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);
        for (const std::string& n : list(path)) remove_tree(path + "/" + n);
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

// A fresh folder under the system's temporary folder, removed by the destructor.
struct Folder {
    std::string path;
    Folder() {
        const char* t = std::getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/planefe-test.XXXXXX";
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path = tmpl;
        ::chmod(path.c_str(), 0777);  // an unprivileged run must be able to work here
    }
    ~Folder() { remove_tree(path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline bool is_root() { return ::geteuid() == 0; }

// Runs PLANEFE_EXE in `dir` with `input` on standard input.
inline Result run_planefe(const std::string& dir, const std::string& input, const Options& opt = {}) {
    Folder capture;
    std::string out_path = capture / "out", err_path = capture / "err";
    int in_pipe[2];
    if (::pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
    ::signal(SIGPIPE, SIG_IGN);
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::close(in_pipe[0]);
        ::close(in_pipe[1]);
        int o = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int e = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (o < 0 || e < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
        ::dup2(o, 1);
        ::dup2(e, 2);
        if (opt.file_limit >= 0) {
            rlimit r{static_cast<rlim_t>(opt.file_limit), static_cast<rlim_t>(opt.file_limit)};
            if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(126);
        }
        if (opt.unprivileged && is_root()) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
        }
        std::vector<char*> argv;
        std::string exe = PLANEFE_EXE;
        argv.push_back(exe.data());
        std::vector<std::string> args = opt.args;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    std::size_t done = 0;
    while (done < input.size()) {
        ssize_t n = ::write(in_pipe[1], input.data() + done, input.size() - done);
        if (n <= 0) break;  // the program stopped reading
        done += static_cast<std::size_t>(n);
    }
    ::close(in_pipe[1]);
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    Result r;
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.out = get(out_path);
    r.err = get(err_path);
    return r;
}

// The two names typed at the prompts, each on its own line.
inline std::string typed(const std::string& input_name, const std::string& report_name) {
    return input_name + "\n" + report_name + "\n";
}

// A model that runs to the end: one quadrilateral, plane stress, two nodes
// held, a force on a third. Line numbers are those of the file.
inline const char* const GOOD_MODEL =
    "ONE QUADRILATERAL\n"             // 1
    "NODES\n"                         // 2
    "4\n"                             // 3
    "1 0.0 0.0 0.0\n"                 // 4
    "2 2.0 0.0 0.0\n"                 // 5
    "3 2.0 1.0 0.0\n"                 // 6
    "4 0.0 1.0 0.0\n"                 // 7
    "ELEMENTS\n"                      // 8
    "1\n"                             // 9
    "1 4 1 2\n"                       // 10
    "1 2 3 4\n"                       // 11
    "MATERIALS\n"                     // 12
    "1 1 210000.0 0.3 0.0 1.0\n"      // 13
    "CONSTRAINTS\n"                   // 14
    "2\n"                             // 15
    "1 1\n"                           // 16
    "1 1 0.0 0.0\n"                   // 17
    "4 1\n"                           // 18
    "1 1 0.0 0.0\n"                   // 19
    "FORCES\n"                        // 20
    "1\n"                             // 21
    "3 100.0 -50.0\n"                 // 22
    "INERTIAL\n"                      // 23
    "0.0 0.0 -1.0\n";                 // 24

// The first `n` lines of a text, each with its line end.
inline std::string first_lines(const std::string& text, int n) {
    std::size_t at = 0;
    for (int k = 0; k < n && at != std::string::npos; ++k) {
        at = text.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? text : text.substr(0, at);
}

// The text with its line `n` (1-based, without its line end) replaced.
inline std::string with_line(const std::string& text, int n, const std::string& line) {
    std::size_t a = first_lines(text, n - 1).size();
    std::size_t b = text.find('\n', a);
    return text.substr(0, a) + line + text.substr(b);
}

// The error report of a run that ended with an input/output failure.
inline std::string error_report(int code, const std::string& stmt, const std::string& file,
                                const std::string& description) {
    return "\nrun-time error F" + std::to_string(code) + ": " + stmt + "(" + file + ")\n- " + description + "\n";
}

inline const char* const OLD_REPORT = "an old report that a failed run must leave alone\r\n";

}  // namespace hostile

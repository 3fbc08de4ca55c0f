// Runs the real planefe executable with piped standard input and captures
// standard output, standard error and the exit status.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

// The console up to the report prompt and the blank record after it, as a
// run with piped standard input shows it.
inline const std::string BANNER =
    "******************************************************\n"
    "*                                                    *\n"
    "*                 PLANE  STRUCTURES                  *\n"
    "*                ===================                 *\n"
    "*              ELEMENTS WITH  3, 4 NODES             *\n"
    "******************************************************\n"
    " \n"
    " \n"
    " TYPE INPUT FILE NAME     >   \n"
    " TYPE OUTPUT FILE NAME    >   ";

struct Result {
    std::string out;
    std::string err;
    int status = -1;
};

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

inline bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A fresh private folder for one test.
inline std::string temp_dir() {
    std::string t = "/tmp/planefe-test-XXXXXX";
    if (!::mkdtemp(t.data())) std::abort();
    return t;
}

// Runs `exe` in `cwd` with `input` on standard input and the given arguments.
inline Result run(const std::string& input, const std::vector<std::string>& args = {},
                  const std::string& cwd = "", const std::string& exe = PLANEFE_EXE) {
    std::string dir = temp_dir();
    std::string in = dir + "/stdin", out = dir + "/stdout", err = dir + "/stderr";
    write_file(in, input);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        int i = ::open(in.c_str(), O_RDONLY), o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
            e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(i, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    Result r;
    r.out = read_file(out);
    r.err = read_file(err);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    ::unlink(in.c_str());
    ::unlink(out.c_str());
    ::unlink(err.c_str());
    ::rmdir(dir.c_str());
    return r;
}

}  // namespace e2e

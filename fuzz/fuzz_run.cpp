// libFuzzer target: the bytes are a model file, read and run by the whole
// program in-process. Both names are typed blank, so the file layer takes them
// from the arguments (a private folder made once per process).
//
// Floating-point traps stay off here: the trap ends the process, which the
// fuzzer would count as a crash on every model with a zero divisor. The run
// then goes on with infinities and NaNs, which the renderer and the solver
// must also survive; the trapped behaviour itself is covered by the
// end-to-end tests of tests/app/test_numeric_faults.cpp.
#include <dirent.h>
#include <fenv.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/run.hpp"

namespace {

// The folder lives in a plain buffer: the clean-up at exit runs after the
// static strings are gone.
char g_dir[4096];

void remove_folder() {
    for (const char* f : {"/model.dat", "/old.rep"}) ::unlink((std::string(g_dir) + f).c_str());
    ::rmdir(g_dir);
}

const std::string& folder() {
    static const std::string dir = [] {
        const char* t = std::getenv("TMPDIR");
        std::snprintf(g_dir, sizeof g_dir, "%s/planefe-fuzz.XXXXXX", t && *t ? t : "/tmp");
        if (!::mkdtemp(g_dir)) std::abort();
        std::atexit(remove_folder);
        return std::string(g_dir);
    }();
    return dir;
}

bool put_file(const std::string& path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

std::string get_file(const std::string& path) {
    std::string s;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// Whether the folder holds the model and the report alone: no temporary file is left.
bool only_model_and_report(const std::string& dir) {
    bool only = true;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            only = only && (n == "." || n == ".." || n == "model.dat" || n == "old.rep");
        }
        ::closedir(d);
    }
    return only;
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_run: broken guarantee: %s\n", what);
        std::abort();
    }
}

const char OLD[] = "an old report\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string model = folder() + "/model.dat";
    const std::string report = folder() + "/old.rep";
    if (!put_file(model, data, size) || !put_file(report, OLD, sizeof OLD - 1)) std::abort();

    char typed[] = "\n\n";
    std::FILE* in = fmemopen(typed, 2, "r");
    char* out_buf = nullptr;
    char* err_buf = nullptr;
    std::size_t out_len = 0, err_len = 0;
    std::FILE* out = open_memstream(&out_buf, &out_len);
    std::FILE* err = open_memstream(&err_buf, &err_len);

    feclearexcept(FE_ALL_EXCEPT);
    // Inputs whose first byte is odd take the sparse system, the others the
    // exact one (not the automatic choice, which takes the sparse one for
    // quadratic elements): both paths are fuzzed, and the checks below know
    // which one ran.
    planefe::Options opt;
    opt.files = {model, report};
    bool sparse = size > 0 && (data[0] & 1) != 0;
    opt.solver = sparse ? planefe::SolverChoice::sparse : planefe::SolverChoice::exact;
    int status = planefe::planefe_main(in, out, err, opt, false);
    bool faulted = fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID) != 0;
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    std::string o(out_buf, out_len), e(err_buf, err_len);
    std::free(out_buf);
    std::free(err_buf);

    check(status == 0 || status == 1 || status == 2, "exit status is 0, 1 or 2");
    check(only_model_and_report(folder()), "a run leaves no file beside the report");
    bool stopped = o.find("Stop - Program terminated.") != std::string::npos;
    std::string now = get_file(report);
    if (status == 1) {
        // Warnings may come first; the error report ends the stream.
        std::size_t at = e.rfind("\nrun-time error F");
        check(at != std::string::npos, "an exit status of 1 comes with the error report");
        std::size_t desc = e.find("\n- ", at + 1);
        check(desc != std::string::npos && e.find('\n', desc + 1) == e.size() - 1,
              "the error report ends with its description line");
    }
    if (status == 1 || stopped) check(now == OLD, "a run that ends early leaves the old report as it was");
    // The sparse factorisation writes no report for a singular matrix.
    bool unreported = sparse && status == 2;
    if (unreported) check(now == OLD, "a singular sparse system leaves the old report as it was");
    // Past a floating-point fault the real program has already ended.
    if (!faulted && !stopped && status != 1 && !unreported) {
        check(now != OLD, "a complete run replaces the report");
        check(now.size() >= 2 && now.compare(now.size() - 2, 2, "\r\n") == 0, "the report ends with a record end");
    }
    return 0;
}

// Benchmark of whole runs: generated models go through the real code paths
// (the dialogue opens the files, the reader, assembly, load vector, supports,
// the run's solver, the report written to a file), each model in its own
// process so that its peak memory is its own.
//
//   build/bench/planefe_bench            all models, one line each
//   build/bench/planefe_bench peak       the arithmetic peaks alone
//   build/bench/planefe_bench MODEL      one model: strip, grid60, grid30, tiny
//   build/bench/planefe_bench MODEL flushed   the same with subnormal numbers taken as zeros
//   build/bench/planefe_bench MODEL sparse    the same on the sparse system; also grid316
//                                             (10^5 nodes), grid1000 (10^6), grid2000 (4 x 10^6)
//   build/bench/planefe_bench MODEL estimate  the sparse run with the error estimate after the
//                                             report: its time and its share of the whole run
//   build/bench/planefe_bench MODEL model FILE   writes the model's input file, for runs of the
//                                                program itself
//   build/bench/planefe_bench MODEL MODE N    the model with N load cases (run or sparse)
//   build/bench/planefe_bench cases MODEL MODE N R
//                                             one case against N, R times each, alternated:
//                                             what the N - 1 cases more cost
//
// Per model it prints NEQ, threads, wall time of reading, assembly (with load
// vector and supports), solution and report (with the recovery of the
// results), the peak resident memory of the process, and the share of the machine's arithmetic peak the solution
// reached. For grid30 the literal SOLVE_GJ is timed on the same system, in
// its own process, after the run; the strip is solved once more with
// subnormal results flushed to zero, which shows how much of its time the
// processor spends on its slow path for numbers below the normal range
// (exact results need that path). The machine's peak is measured for each
// vector unit: multiply-subtract pairs per second in registers, and the
// solver's own tile kernel, run on every core at once, the way a solve uses
// them; the share is that of the peak of the unit the kernels run on.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/read_model.hpp"
#include "app/run.hpp"
#include "fem/estimate.hpp"
#include "platform/fpe.hpp"
#include "solver/fast_kernels.hpp"
#include "solver/solve_gj.hpp"
#include "platform/workers.hpp"
#include "solver/sparse_module.hpp"
#include "support/models.hpp"

namespace {

using namespace planefe;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Model_ {
    const char* name;
    int nx, ny;
};
const Model_ MODELS[] = {{"strip", 2499, 1},     {"grid60", 60, 50},       {"grid30", 30, 25},
                         {"tiny", 4, 1},         {"grid316", 316, 316},    {"grid1000", 1000, 1000},
                         {"grid2000", 2000, 2000}};

long peak_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The machine's peak for the solver's operation mix: multiply-subtract pairs
// per second of one thread (a product subtracted from an accumulator, no
// fused multiply-add), twelve vector chains in registers, the operands loaded
// afresh at every step as in the solver: a register tile of 8 x 6 four-wide
// (AVX2) or 16 x 6 eight-wide (AVX-512) accumulators on data in L1. The
// operands are read through pointers the compiler cannot see through, while
// the accumulators stay in registers (a memory barrier would put them in
// memory and measure the store-to-load latency instead).
#define PEAK_LOOP(VEC, LANES, LOAD, SET1, SUB, MUL)                              \
    constexpr int ROWS = 2 * LANES, CH = 12;                                     \
    VEC acc[CH];                                                                 \
    for (int k = 0; k < CH; ++k) acc[k] = SET1(1.0 + k);                         \
    alignas(64) double mm[ROWS];                                                 \
    for (int i = 0; i < ROWS; ++i) mm[i] = 1e-9 * (i + 1);                       \
    double us[6] = {1e-3, 2e-3, 3e-3, 4e-3, 5e-3, 6e-3};                         \
    long reps = 0;                                                               \
    double t0 = now(), t;                                                        \
    const double* volatile mv = mm;                                              \
    const double* volatile uv = us;                                              \
    do {                                                                         \
        for (int r = 0; r < 100000; ++r) {                                       \
            const double* mq = mv;                                               \
            const double* uq = uv;                                               \
            VEC m0 = LOAD(mq), m1 = LOAD(mq + LANES);                            \
            for (int k = 0; k < 6; ++k) {                                        \
                VEC s = SET1(uq[k]);                                             \
                acc[2 * k] = SUB(acc[2 * k], MUL(s, m0));                        \
                acc[2 * k + 1] = SUB(acc[2 * k + 1], MUL(s, m1));                \
            }                                                                    \
        }                                                                        \
        reps += 100000;                                                          \
        t = now();                                                               \
    } while (t - t0 < 0.3);                                                      \
    alignas(64) double out[LANES];                                               \
    double sink = 0;                                                             \
    for (auto& a : acc) {                                                        \
        std::memcpy(out, &a, sizeof out);                                        \
        sink += out[0];                                                          \
    }                                                                            \
    if (sink == 12345.678) std::puts("");                                        \
    return static_cast<double>(reps) * 6.0 * ROWS / (t - t0);

__attribute__((target("avx2"))) double peak_avx2() {
    PEAK_LOOP(__m256d, 4, _mm256_loadu_pd, _mm256_set1_pd, _mm256_sub_pd, _mm256_mul_pd)
}
__attribute__((target("avx512f"))) double peak_avx512() {
    PEAK_LOOP(__m512d, 8, _mm512_loadu_pd, _mm512_set1_pd, _mm512_sub_pd, _mm512_mul_pd)
}
#undef PEAK_LOOP

double peak_rate(fast::Isa isa) { return isa == fast::Isa::avx512 ? peak_avx512() : peak_avx2(); }

// The solver's own tile kernel in the instruction set chosen: its whole
// block of 128 steps on one tile and its packed operands, all in L1.
double tile_rate() {
    using namespace fast;
    int rt = tile_rows();
    std::vector<double> C(static_cast<std::size_t>(rt) * CT, 1.0), M(static_cast<std::size_t>(BMAX) * rt),
        U(static_cast<std::size_t>(BMAX) * CT);
    for (std::size_t k = 0; k < M.size(); ++k) M[k] = 1e-9 * static_cast<double>(k % 97 + 1);
    for (std::size_t k = 0; k < U.size(); ++k) U[k] = 1e-3 * static_cast<double>(k % 89 + 1);
    long calls = 0;
    double t0 = now(), t;
    do {
        for (int r = 0; r < 10000; ++r) tile_update(C.data(), rt, M.data(), U.data(), 0, BMAX, nullptr);
        calls += 10000;
        t = now();
    } while (t - t0 < 0.3);
    if (C[0] == 12345.678) std::puts("");
    return static_cast<double>(calls) * BMAX * rt * CT / (t - t0);
}

// f on one thread alone, then on every core at once (all cores run slower
// than one alone: shared clock and power budget); the sum of the second.
struct Rates {
    double alone, all;
};
Rates on_cores(int cores, double (*f)(fast::Isa), fast::Isa isa) {
    Rates r{f(isa), 0.0};
    std::vector<double> rates(static_cast<std::size_t>(cores));
    std::vector<std::thread> pool;
    for (int k = 0; k < cores; ++k)
        pool.emplace_back([&rates, k, f, isa] {
            fast::use_isa(isa);
            rates[static_cast<std::size_t>(k)] = f(isa);
        });
    for (std::thread& t : pool) t.join();
    for (double x : rates) r.all += x;
    return r;
}

// The peaks of every vector unit this processor has, and of the solver's
// tile kernel on each; returns the peak of the kernels' own unit.
double print_peaks(int cores) {
    fast::Isa chosen = fast::kernel_isa();
    double peak = 0;
    for (fast::Isa isa : fast::ISAS) {
        if (isa == fast::Isa::plain || !fast::isa_available(isa)) continue;
        Rates p = on_cores(cores, peak_rate, isa);
        fast::use_isa(isa);
        Rates k = on_cores(cores, [](fast::Isa) { return tile_rate(); }, isa);
        std::printf("arithmetic peak, %s (12 chains of multiply-subtract pairs): %.1f Gpairs/s on all %d cores "
                    "(%.2f per core; one core alone %.2f); the solver's %s tile kernel in L1: %.1f Gpairs/s "
                    "(one core alone %.2f)\n",
                    fast::isa_name(isa), p.all / 1e9, cores, p.all / cores / 1e9, p.alone / 1e9, fast::isa_name(isa),
                    k.all / 1e9, k.alone / 1e9);
        if (isa == chosen) peak = p.all;
    }
    fast::use_isa(chosen);
    std::printf("the solver's kernels run on %s\n", fast::isa_name(chosen));
    return peak;
}

std::string loadavg() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

// How a model is solved: the run's solver, the literal SOLVE_GJ, or the
// run's solver with subnormal results and operands taken as zeros. The
// last one gives other results and is no mode of the program: it measures
// what the processor's slow path for subnormal numbers costs.
enum class Mode { run, literal, flushed, sparse, estimate };
const char* mode_name(Mode m) {
    return m == Mode::run       ? "run"
         : m == Mode::literal   ? "literal"
         : m == Mode::flushed   ? "flushed"
         : m == Mode::sparse    ? "sparse"
                                : "estimate";
}

const Model_* find_model(const std::string& name) {
    for (const Model_& x : MODELS)
        if (name == x.name) return &x;
    std::fprintf(stderr, "unknown model %s\n", name.c_str());
    return nullptr;
}

// One model in this process: prints its line.
int run_one(const std::string& name, Mode mode, int cases) {
    bool literal = mode == Mode::literal;
    const Model_* m = find_model(name);
    if (!m) return 1;
    std::string dir = "/tmp/planefe-bench-XXXXXX";
    if (!::mkdtemp(dir.data())) return 1;
    // The dialogue takes names of up to 12 characters: work inside the folder.
    if (::chdir(dir.c_str()) != 0) return 1;
    std::string in = "model.inp", out = "model.rep";
    {
        std::ofstream f(in);
        f << support::bench_cantilever(m->nx, m->ny, cases);
    }
    std::string dialogue = in + "\n" + out + "\n";
    Files S;
    S.con.in = fmemopen(dialogue.data(), dialogue.size(), "r");
    S.con.out = std::fopen("/dev/null", "w");
    S.err = stderr;
    Problem P;
    int status = 0;
    double t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5 = 0, estimate = 0;
    bool sparse = mode == Mode::sparse || mode == Mode::estimate;
    SolveCounts counts;
    std::string figures;
    {
        FaultTrap trap(true, S.con.out);
        OPEN_FILES(S);
        t0 = now();
        if (sparse) P.solver = SolverChoice::sparse;
        read_model(S, P);
        t1 = now();
        assemble(S, P);
        t2 = now();
        if (sparse) {
            solve(S, P);
            counts.threads = thread_count();
            const SparseFigures& f = sparse_module().figures(*P.sparse.S);
            char buf[700];
            std::snprintf(buf, sizeof buf,
                          "\n        sparse: pattern %.3f s  ordering %.3f s  symbolic %.3f s (waited for %.3f s)  numeric %.3f s  "
                          "substitution %.3f s  condition estimate %.3f s more (its first pass %.3f s beside the substitution)  "
                          "factor %.3g entries  %.3g flops  "
                          "BLAS threads %d%s  condition %.17g",
                          f.seconds_pattern, f.seconds_ordering, f.seconds_symbolic, f.seconds_symbolic_wait, f.seconds_numeric,
                          P.sparse.seconds_substitution, P.sparse.seconds_estimate, P.sparse.seconds_estimate_beside, static_cast<double>(f.nnz_factor), f.flops,
                          f.blas_threads, f.indefinite ? "  (LU fallback)" : "", P.K->conditioning.condition);
            figures = buf;
        } else if (literal) {
            int neq = P.dense.neq();
            P.dense.IPIV.assign(3 * static_cast<std::size_t>(neq), 0);
            SOLVE_GJ(neq, P.dense.KGLOB.data(), neq, P.dense.FGLOB.data(), 1, P.dense.IERR, P.dense.IPIV.data());
            counts.threads = 1;
        } else {
            // Flush to zero and denormals are zero; worker threads start with
            // the caller's control word.
            if (mode == Mode::flushed) _mm_setcsr(_mm_getcsr() | 0x8040);
            SOLVE_RUN(P.dense, &counts);
        }
        t3 = now();
        connect_report(S);
        write_report(S, P);
        t4 = now();
        status = P.K->IERR;
        t5 = t4;
        if (mode == Mode::estimate) {
            // After the report the results of its last set are in P.R.
            ErrorEstimate E;
            ERROR_ESTIMATE(P.M, P.R, E);
            t5 = now();
            estimate = t5 - t4;
            char buf[200];
            std::snprintf(buf, sizeof buf, "\n        estimate %.3f s  eta %.4f %%", estimate, E.eta);
            figures += buf;
        }
    }
    int neq = P.M.neq();
    double solve = t3 - t2;
    std::printf("%-8s %-8s NEQ %7d  cases %2d  threads %2d  read %8.4f s  assemble %8.4f s  solve %8.4f s  "
                "report %8.4f s  total %8.4f s  peak %7.1f MiB  status %d",
                m->name, mode_name(mode), neq, cases, counts.threads, t1 - t0, t2 - t1, solve, t4 - t3, t5 - t0,
                peak_kb() / 1024.0, status);
    if (mode == Mode::estimate) std::printf("  (estimate %.1f %% of the whole run)", 100.0 * estimate / (t5 - t0));
    if (!sparse && !literal && solve > 0) {
        std::printf("  pairs %.3g (%.3f NEQ^3)  %.1f Gpairs/s", static_cast<double>(counts.pairs),
                    counts.pairs / (static_cast<double>(neq) * neq * neq), counts.pairs / solve / 1e9);
        std::printf("\n        condition estimate %.4f s (%d passes over the factor), inside the solve  condition %.3g",
                    counts.seconds_estimate, counts.estimate_passes, P.K->conditioning.condition);
    }
    std::printf("%s\n", figures.c_str());
    std::fflush(stdout);
    ::unlink(in.c_str());
    ::unlink(out.c_str());
    ::rmdir(dir.c_str());
    return 0;
}

// Runs this program on one model in a child process and returns its output line.
std::string child(const char* self, const std::string& model, Mode mode, int cases = 1) {
    int fd[2];
    if (::pipe(fd) != 0) return "";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fd[1], 1);
        ::close(fd[0]);
        std::string n = std::to_string(cases);
        ::execl(self, self, model.c_str(), mode_name(mode), n.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fd[1]);
    std::string text;
    char buf[4096];
    ssize_t k;
    while ((k = ::read(fd[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(k));
    ::close(fd[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    return text;
}

double field(const std::string& line, const std::string& key) {
    std::size_t p = line.find(key);
    return p == std::string::npos ? 0.0 : std::atof(line.c_str() + p + key.size());
}

Mode mode_of(const char* word) {
    if (std::strcmp(word, "literal") == 0) return Mode::literal;
    if (std::strcmp(word, "flushed") == 0) return Mode::flushed;
    if (std::strcmp(word, "sparse") == 0) return Mode::sparse;
    if (std::strcmp(word, "estimate") == 0) return Mode::estimate;
    return Mode::run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// One case against `cases`, each `repeats` times, alternated: the medians of
// assembly with the solution, of the report and of the whole run, and what
// the further cases add.
int compare_cases(const char* self, const std::string& model, Mode mode, int cases, int repeats) {
    std::printf("load cases on %s (%s), load average %s\n", model.c_str(), mode_name(mode), loadavg().c_str());
    std::vector<double> work[2], report[2], total[2];
    for (int r = 0; r < repeats; ++r)
        for (int k = 0; k < 2; ++k) {
            std::string line = child(self, model, mode, k ? cases : 1);
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
            work[k].push_back(field(line, "assemble ") + field(line, "solve "));
            report[k].push_back(field(line, "report "));
            total[k].push_back(field(line, "total "));
        }
    double w1 = median(work[0]), wn = median(work[1]);
    std::printf("medians of %d runs: assembly and solution %.3f s with 1 case, %.3f s with %d (%.3f times, %.1f %% "
                "more); report %.3f s and %.3f s; whole run %.3f s and %.3f s\n",
                repeats, w1, wn, cases, wn / w1, 100.0 * (wn / w1 - 1.0), median(report[0]), median(report[1]),
                median(total[0]), median(total[1]));
    std::printf("load average after the runs %s\n", loadavg().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[2], "model") == 0) {
        const Model_* m = find_model(argv[1]);
        if (!m) return 1;
        std::ofstream f(argv[3]);
        f << support::bench_cantilever(m->nx, m->ny, 1);
        return f.good() ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "peak") == 0) {
        int cores = available_processors();
        std::printf("cores (processors this process may run on) %d, load average %s\n", cores, loadavg().c_str());
        print_peaks(cores);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "cases") == 0)
        return compare_cases(argv[0], argv[2], argc >= 4 ? mode_of(argv[3]) : Mode::sparse,
                             argc >= 5 ? std::atoi(argv[4]) : 10, argc >= 6 ? std::atoi(argv[5]) : 3);
    if (argc >= 2) {
        Mode mode = argc >= 3 ? mode_of(argv[2]) : Mode::run;
        return run_one(argv[1], mode, argc >= 4 ? std::max(1, std::atoi(argv[3])) : 1);
    }
    int cores = available_processors();
    std::printf("cores (processors this process may run on) %d, load average %s\n", cores, loadavg().c_str());
    double peak = print_peaks(cores);
    std::string grid30;
    for (const Model_& m : MODELS) {
        if (m.nx * m.ny > 10000) continue;  // beyond the dense capacities
        std::string line = child(argv[0], m.name, Mode::run);
        std::fputs(line.c_str(), stdout);
        double solve = field(line, "solve "), pairs = field(line, "pairs ");
        if (solve > 0 && pairs > 0)
            std::printf("        solve reached %.1f %% of the measured peak\n", 100.0 * pairs / solve / peak);
        if (std::string(m.name) == "grid30") grid30 = line;
    }
    std::string flushed = child(argv[0], "strip", Mode::flushed);
    std::fputs(flushed.c_str(), stdout);
    std::printf("        (subnormal results flushed to zero: other bits, for comparison only)\n");
    std::string lit = child(argv[0], "grid30", Mode::literal);
    std::fputs(lit.c_str(), stdout);
    double fast = field(grid30, "solve "), slow = field(lit, "solve ");
    if (fast > 0) std::printf("grid30: the run's solver is %.0f times faster than the literal SOLVE_GJ\n", slow / fast);
    // The sparse system on the same models, and on grids beyond the dense capacities.
    for (const char* name : {"strip", "grid60", "grid30", "grid316", "grid1000"})
        std::fputs(child(argv[0], name, Mode::sparse).c_str(), stdout);
    std::printf("load average after the runs %s\n", loadavg().c_str());
    return 0;
}

// The run's fast solver against the literal SOLVE_GJ: solution, status and
// pivot record equal to the bit, on assembled stiffness matrices and on dense
// random matrices, on one thread and on many, with the kernels of every
// instruction set this processor runs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/read_model.hpp"
#include "app/run.hpp"
#include "platform/fpe.hpp"
#include "solver/fast_kernels.hpp"
#include "solver/solve_fast.hpp"
#include "solver/solve_gj.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/models.hpp"

namespace {

using namespace planefe;

// The literal routine is cubic with strided access: the sanitizer build keeps
// to small systems.
#ifdef PLANEFE_SANITIZED
constexpr bool BIG = false;
#else
constexpr bool BIG = true;
#endif

struct System {
    int N = 0;
    std::vector<double> A, B;
};

struct Mesh {
    int nx = 4, ny = 3;
    bool triangles = false;
    int antype = 1;
    int clockwise_every = 0;  // every k-th element numbered clockwise
    bool springs = false;
    bool prescribed = false;  // a non-zero prescribed displacement
    bool supports = true;
    bool orphan = false;      // a node in the middle of the numbering that no element uses
};

// An input file for a grid of cells (x from 1, so that axisymmetry stays off
// the axis; rows and columns slanted).
std::string model_text(const Mesh& m) {
    support::Grid g;
    g.nx = m.nx;
    g.ny = m.ny;
    g.title = "Solver test";
    g.x0 = 1.0;
    g.skew_x = 0.1;
    g.skew_y = 0.05;
    g.triangles = m.triangles;
    g.clockwise_every = m.clockwise_every;
    g.orphan = m.orphan;
    g.antype = m.antype;
    g.props = "2.1E5 0.3 7.8E-3 0.5";
    g.clamp = m.supports ? support::Clamp::edge : support::Clamp::none;
    g.prescribed = m.prescribed;
    g.springs = m.springs;
    g.force = "10.0 -25.0";
    g.acc = "9.81 0.0 -1.0";
    return support::grid_model(g);
}

// The system exactly as the run hands it to the solver.
System assembled(const Mesh& m) {
    support::Folder tmp;
    std::string path = tmp / "model.inp";
    support::write_file(path, model_text(m));
    Files S;
    S.con.out = std::fopen("/dev/null", "w");
    std::FILE* warn = std::fopen("/dev/null", "w");
    S.err = warn;
    std::string why;
    EXPECT_TRUE(S.input.open(path, why)) << why;
    Problem P;
    READ_MODEL(S, P.M);
    assemble(S, P);
    std::fclose(S.con.out);
    std::fclose(warn);
    return {P.M.neq(), {P.dense.KGLOB.begin(), P.dense.KGLOB.end()}, P.dense.FGLOB};
}

System random_dense(int N, unsigned seed, bool small_integers = false) {
    System s{N, std::vector<double>(static_cast<std::size_t>(N) * N), std::vector<double>(N)};
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> k(-2, 2);
    for (double& x : s.A) x = small_integers ? k(g) : u(g);
    for (double& x : s.B) x = small_integers ? k(g) : u(g);
    return s;
}

// The right-hand sides of a system, N apart.
int columns(const System& s) { return s.N ? static_cast<int>(s.B.size()) / s.N : 1; }

struct Outcome {
    std::vector<double> B;
    int IERR = 0;
    std::vector<int> IPIV;
};

Outcome literal(const System& s) {
    Outcome o{s.B, 0, std::vector<int>(3 * static_cast<std::size_t>(s.N), 0)};
    std::vector<double> A = s.A;
    SOLVE_GJ(s.N, A.data(), s.N, o.B.data(), columns(s), o.IERR, o.IPIV.data());
    return o;
}

// Every instruction set of the kernels that this processor runs.
std::vector<fast::Isa> isas() {
    std::vector<fast::Isa> out;
    for (fast::Isa isa : fast::ISAS)
        if (fast::isa_available(isa)) out.push_back(isa);
    return out;
}

// The kernels of one instruction set while it lives.
struct KernelsOf {
    fast::Isa before = fast::kernel_isa();
    explicit KernelsOf(fast::Isa isa) { EXPECT_TRUE(fast::use_isa(isa)); }
    ~KernelsOf() { fast::use_isa(before); }
};

Outcome fast(const System& s, int threads, fast::Isa isa = isas().back()) {
    KernelsOf k(isa);
    Outcome o{s.B, 0, std::vector<int>(3 * static_cast<std::size_t>(s.N), 0)};
    std::vector<double> A = s.A;
    SOLVE_FAST(A.data(), s.N, o.B.data(), columns(s), o.IERR, o.IPIV.data(), threads);
    return o;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

int first_difference(const std::vector<double>& a, const std::vector<double>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return static_cast<int>(i);
    return -1;
}

// Solves with both routines, on one thread, on two, on seven and on all
// the process may use, with each instruction set, and compares bits.
Outcome expect_same(const System& s, const std::string& what) {
    Outcome ref = literal(s);
    for (fast::Isa isa : isas())
        for (int threads : {1, 2, 7, 0}) {
            Outcome got = fast(s, threads, isa);
            std::string run = what + ", " + fast::isa_name(isa) + ", threads " + std::to_string(threads);
            EXPECT_EQ(got.IERR, ref.IERR) << run;
            EXPECT_TRUE(same_bits(got.B, ref.B)) << run << ": first different entry " << first_difference(got.B, ref.B);
            EXPECT_EQ(got.IPIV, ref.IPIV) << run;
        }
    return ref;
}

bool swapped_rows(const Outcome& o, int N) {
    for (int q = 0; q < N; ++q)
        if (o.IPIV[q] != 0 && o.IPIV[q] != o.IPIV[N + q]) return true;
    return false;
}

TEST(SolverDiff, AssembledMeshes) {
    struct Case {
        const char* name;
        Mesh m;
        bool big;
    };
    std::vector<Case> cases = {
        {"quadrilaterals, plane stress", {6, 4}, false},
        {"triangles, plane strain, springs, prescribed", {5, 4, true, 2, 0, true, true}, false},
        {"quadrilaterals, axisymmetric, springs", {4, 7, false, 3, 0, true}, false},
        {"strip one element wide", {60, 1}, false},
        {"quadrilaterals, plane stress, larger", {20, 15, false, 1, 0, true, true}, true},
        {"triangles, axisymmetric, larger", {16, 12, true, 3}, true},
        {"strip of 300", {300, 1, false, 2, 0, false, true}, true},
    };
    for (const Case& c : cases) {
        if (c.big && !BIG) continue;
        System s = assembled(c.m);
        Outcome ref = expect_same(s, c.name);
        EXPECT_EQ(ref.IERR, 1) << c.name;
    }
}

// Several right-hand sides at once, as the load cases give them: each column
// takes the operations of SOLVE_GJ with all the columns, and so comes out as
// it does when solved alone. The columns: the assembled loads, random ones, a
// zero column and one of signed zeros (whose signs the operations show).
TEST(SolverDiff, SeveralRightHandSides) {
    std::vector<Mesh> meshes = {{6, 4, false, 2, 0, true, true}, {5, 3, false, 1, 2}};
    if (BIG) meshes.push_back({20, 15, true, 3, 0, true});
    for (const Mesh& m : meshes) {
        System one = assembled(m);
        System many = one;
        std::mt19937_64 g(11);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int i = 0; i < one.N; ++i) many.B.push_back(u(g));
        for (int i = 0; i < one.N; ++i) many.B.push_back(0.0);
        for (int i = 0; i < one.N; ++i) many.B.push_back(i % 3 ? 0.0 : -0.0);
        Outcome all = expect_same(many, "four right-hand sides, N=" + std::to_string(one.N));
        for (int c = 0; c < columns(many); ++c) {
            System alone{one.N, one.A,
                         std::vector<double>(many.B.begin() + static_cast<std::ptrdiff_t>(c) * one.N,
                                             many.B.begin() + static_cast<std::ptrdiff_t>(c + 1) * one.N)};
            Outcome o = fast(alone, 0);
            std::vector<double> got(all.B.begin() + static_cast<std::ptrdiff_t>(c) * one.N,
                                    all.B.begin() + static_cast<std::ptrdiff_t>(c + 1) * one.N);
            EXPECT_TRUE(same_bits(got, o.B)) << "column " << c << " differs from its solution alone";
            EXPECT_EQ(o.IPIV, all.IPIV);
        }
    }
}

TEST(SolverDiff, ClockwiseElementsSwapRows) {
    // Indefinite matrices: pivots leave the diagonal and rows are swapped.
    // (A clockwise triangle keeps its stiffness: only quadrilaterals turn indefinite.)
    std::vector<Mesh> meshes = {{5, 3, false, 1, 2}, {4, 4, false, 2, 2, true}};
    if (BIG) meshes.push_back({18, 12, false, 1, 2, true, true});
    for (const Mesh& m : meshes) {
        System s = assembled(m);
        Outcome ref = expect_same(s, "clockwise every " + std::to_string(m.clockwise_every));
        EXPECT_TRUE(swapped_rows(ref, s.N)) << "the case must swap rows: N=" << s.N;
    }
}

TEST(SolverDiff, SingularSystemsStopAtOnce) {
    // A node in the middle of the numbering that no element uses: a zero row and column.
    Mesh orphan{5, 4};
    orphan.orphan = true;
    EXPECT_EQ(expect_same(assembled(orphan), "orphan node").IERR, 2);
    // No support at all: singular in exact arithmetic, whatever status the roundings give.
    Mesh free_body{4, 3};
    free_body.supports = false;
    expect_same(assembled(free_body), "free body");
    // A zero column in the middle of a dense matrix.
    System z = random_dense(40, 7);
    for (int i = 0; i < z.N; ++i) z.A[static_cast<std::size_t>(20) * z.N + i] = 0.0;
    EXPECT_EQ(expect_same(z, "zero column").IERR, 2);
    // Rank 1: the first step leaves exact zeros behind.
    System r{3, {1, 2, 3, 2, 4, 6, 3, 6, 9}, {1, 2, 3}};
    EXPECT_EQ(expect_same(r, "rank one").IERR, 2);
}

TEST(SolverDiff, RandomDenseMatrices) {
    std::vector<int> sizes = {0, 1, 2, 3, 7, 63, 64, 65, 130};
    if (BIG) {
        sizes.push_back(400);
        sizes.push_back(900);
    }
    unsigned seed = 1;
    for (int N : sizes) expect_same(random_dense(N, seed++), "random dense N=" + std::to_string(N));
}

TEST(SolverDiff, TiesZerosAndSignedZeros) {
    // Small integers: many entries of equal magnitude and many zeros.
    for (int N : {5, 17, 70, BIG ? 300 : 100}) {
        System s = random_dense(N, 100 + N, true);
        // Every step must find a pivot or stop; the comparison covers both.
        expect_same(s, "small integers N=" + std::to_string(N));
    }
    // Negative zeros on entry and a negative pivot, whose division makes more
    // of them; the larger size reaches the blocked kernels of the pivoted rows.
    for (int N : {90, BIG ? 700 : 260}) {
        System s = random_dense(N, 5, true);
        for (std::size_t k = 0; k < s.A.size(); k += 7)
            if (s.A[k] == 0.0) s.A[k] = -0.0;
        s.A[0] = -50.0;
        s.B[3] = -0.0;
        expect_same(s, "signed zeros N=" + std::to_string(N));
    }
    // Negative pivots in index order, one coupled pair (k, j) of the last
    // steps and one load: every normalised row holds -0 where the matrix is
    // zero, so the first pivoted row's entry in column j is -0 until step k
    // turns it into +0 (-0 - (-0)*u); at the last step that zero's sign
    // reaches the first unknown, a -0 only if the update was done. The row's
    // multiplier at step k is zero, so skipping the step would be wrong here;
    // the size reaches the blocked kernels of the pivoted rows.
    {
        const int N = 400, k = 380, j = 399;
        System s{N, std::vector<double>(static_cast<std::size_t>(N) * N, 0.0), std::vector<double>(N, 0.0)};
        for (int p = 0; p < N; ++p) s.A[static_cast<std::size_t>(p) * N + p] = -(1000.0 - p);
        s.A[static_cast<std::size_t>(j) * N + k] = -0.5;
        s.A[static_cast<std::size_t>(k) * N + j] = -0.5;
        s.B[j] = -1.0;
        Outcome ref = expect_same(s, "negative pivots, one coupled pair");
        EXPECT_TRUE(ref.B[0] == 0.0 && std::signbit(ref.B[0])) << "the first unknown must be -0: " << ref.B[0];
    }
    // A diagonal system with equal magnitudes everywhere: the first index wins each time.
    System d{50, std::vector<double>(2500, 0.0), std::vector<double>(50, 1.0)};
    for (int i = 0; i < 50; ++i) d.A[static_cast<std::size_t>(i) * 50 + i] = i % 2 ? 3.0 : -3.0;
    expect_same(d, "equal diagonal");
}

// Tiny systems drawn from a few values meet every rule about zeros, their
// signs and values that are not finite many times over: from signed zeros
// and an infinity (a zero product skipped in a block that held -0 on entry,
// for one, shows within a few hundred systems), and from finite values near
// the largest double, whose updates overflow (a zero product skipped against
// an infinite factor, for one).
TEST(SolverDiff, TinySystemsOfZerosAndInfinities) {
    const std::vector<std::vector<double>> pools = {
        {-0.0, -0.0, 0.0, 0.0, 1.0, -1.0, 2.0, 0.5, 4.0, INFINITY},
        {0.0, 0.0, 0.0, 1.0, -1.0, 2.0, -0.5, 0x1p1023, 0x1.8p1023, -0x1.8p1023},
    };
    std::mt19937_64 g(11);
    for (const std::vector<double>& values : pools)
        for (int k = 0; k < 20000; ++k) {
            int N = 2 + k % 5;
            System s{N, std::vector<double>(static_cast<std::size_t>(N) * N), std::vector<double>(N)};
            for (double& x : s.A) x = values[g() % values.size()];
            for (double& x : s.B) x = values[g() % values.size()];
            Outcome ref = literal(s);
            for (fast::Isa isa : isas()) {
                Outcome got = fast(s, 1, isa);
                ASSERT_TRUE(got.IERR == ref.IERR && same_bits(got.B, ref.B) && got.IPIV == ref.IPIV)
                    << "system " << k << " (N=" << N << ") of pool " << (&values - pools.data()) << ", "
                    << fast::isa_name(isa) << ": first different entry " << first_difference(got.B, ref.B);
            }
        }
}

TEST(SolverDiff, ResultDoesNotDependOnThreadCount) {
    // Above the sizes the literal routine can check in a test, the thread count still must not matter.
    if (!BIG) GTEST_SKIP() << "large systems run in the Release build";
    System s = assembled({40, 30, false, 1, 0, true, true});
    Outcome one = fast(s, 1, isas().back()), three = fast(s, 3, isas().back());
    EXPECT_TRUE(same_bits(one.B, three.B));
    for (fast::Isa isa : isas()) {
        Outcome all = fast(s, 0, isa);
        EXPECT_TRUE(same_bits(one.B, all.B)) << fast::isa_name(isa);
        EXPECT_EQ(one.IPIV, all.IPIV) << fast::isa_name(isa);
    }
}

TEST(SolverDiff, KernelsRunOnTheWidestUnit) {
    // Each test runs in a process of its own: nothing has chosen before.
    EXPECT_EQ(fast::kernel_isa(), isas().back());
    EXPECT_TRUE(fast::isa_available(fast::Isa::plain));
}

// The end of a solution with the run's traps armed, in a process of its own:
// exit status 0 and nothing on the error stream, or the fault report.
struct Ending {
    int status = -1;
    std::string err;
};

Ending trapped(const System& s, bool reference, int threads, fast::Isa isa = fast::Isa::plain) {
    int fd[2];
    if (::pipe(fd) != 0) return {};
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fd[1], 2);
        ::close(fd[0]);
        ::close(fd[1]);
        FaultTrap trap(true, nullptr);
        if (reference)
            literal(s);
        else
            fast(s, threads, isa);
        ::_exit(0);
    }
    ::close(fd[1]);
    Ending e;
    char buf[256];
    for (ssize_t k; (k = ::read(fd[0], buf, sizeof buf)) > 0;) e.err.append(buf, static_cast<std::size_t>(k));
    ::close(fd[0]);
    int st = 0;
    if (pid > 0 && ::waitpid(pid, &st, 0) == pid) e.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return e;
}

const std::string OVERFLOW_REPORT = "\nrun-time error F6400: floating-point fault\n- floating-point error: overflow\n";

// A pivot below 2^-1024 in magnitude makes SOLVE_GJ's reciprocal 1/pivot
// overflow although the solution may stay finite: the fast solver stops
// there too, and runs through where SOLVE_GJ does.
TEST(SolverDiff, FaultsOfThePivotsReciprocal) {
    auto diagonal = [](std::vector<double> d, std::vector<double> b) {
        int N = static_cast<int>(d.size());
        System s{N, std::vector<double>(static_cast<std::size_t>(N) * N, 0.0), b};
        for (int i = 0; i < N; ++i) s.A[static_cast<std::size_t>(i) * N + i] = d[static_cast<std::size_t>(i)];
        return s;
    };
    // A dense random system with one equation apart whose stiffness is d:
    // that pivot comes last, after blocks of steps on all threads.
    auto apart = [](int N, int k, double d, double b) {
        System s = random_dense(N, 17);
        for (int i = 0; i < N; ++i) s.A[static_cast<std::size_t>(i) * N + i] += N;
        for (int i = 0; i < N; ++i) s.A[static_cast<std::size_t>(k) * N + i] = s.A[static_cast<std::size_t>(i) * N + k] = 0.0;
        s.A[static_cast<std::size_t>(k) * N + k] = d;
        s.B[static_cast<std::size_t>(k)] = b;
        return s;
    };
    // Rows (0, t) and (t, 0): the first pivot is off the diagonal and swaps the rows.
    System swapped{2, {0.0, 0x1p-1030, 0x1p-1030, 0.0}, {0.0, 0.0}};
    struct Case {
        const char* name;
        System s;
        bool faults;
    };
    std::vector<Case> cases = {
        {"one equation, 1E-310", diagonal({1e-310}, {0.0}), true},
        {"springs 1E-310 and 1, no load", diagonal({1e-310, 1.0}, {0.0, 0.0}), true},
        {"smallest subnormal, negative", diagonal({1.0, -0x1p-1074}, {0.0, 0.0}), true},
        {"2^-1024", diagonal({0x1p-1024, 2.0}, {0.0, 0.0}), true},
        {"just above 2^-1024, a finite reciprocal", diagonal({0x1.0000000000004p-1024, 2.0}, {0.0, 0.0}), false},
        {"2^-1023, subnormal but with a finite reciprocal", diagonal({0x1p-1023, 2.0}, {0.0, 1e-300}), false},
        {"the load divided by the pivot overflows as well", diagonal({1e-310, 1.0}, {1.0, 1.0}), true},
        {"off-diagonal subnormal pivot", swapped, true},
        {"dense N=300 with an equation apart, 1E-310", apart(300, 150, 1e-310, 0.0), true},
        {"dense N=300 with an equation apart, 1E-300", apart(300, 150, 1e-300, 0.0), false},
    };
    if (BIG) cases.push_back({"dense N=700 with an equation apart, 1E-310", apart(700, 3, 1e-310, 0.0), true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ending ref = trapped(c.s, true, 1);
        EXPECT_EQ(ref.status, c.faults ? 1 : 0);
        EXPECT_EQ(ref.err, c.faults ? OVERFLOW_REPORT : "");
        for (fast::Isa isa : isas())
            for (int threads : {1, 0}) {
                Ending got = trapped(c.s, false, threads, isa);
                EXPECT_EQ(got.status, ref.status) << fast::isa_name(isa) << ", threads " << threads;
                EXPECT_EQ(got.err, ref.err) << fast::isa_name(isa) << ", threads " << threads;
            }
        if (!c.faults) expect_same(c.s, c.name);
    }
}

TEST(SolverDiff, RunSolverMatchesLiteral) {
    Mesh m{8, 5, false, 1, 0, true, true};
    System s = assembled(m);
    Outcome ref = literal(s);
    for (fast::Isa isa : isas()) {
        KernelsOf k(isa);
        DenseSystem K;
        K.KGLOB.assign(s.A.begin(), s.A.end());
        K.FGLOB = s.B;
        SOLVE_RUN(K);
        EXPECT_EQ(K.IERR, ref.IERR) << fast::isa_name(isa);
        EXPECT_TRUE(same_bits(K.FGLOB, ref.B)) << fast::isa_name(isa);
        EXPECT_EQ(K.IPIV, ref.IPIV) << fast::isa_name(isa);
    }
}

}  // namespace

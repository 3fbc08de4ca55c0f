// Benchmark of whole runs on the iterative system, under mpirun or alone:
//
//   planefe_bench_iterative write NX NY FILE     writes the benchmark's cantilever
//                                                of NX x NY quadrilaterals to FILE
//   mpirun -np N planefe_bench_iterative MODEL [--pc gamg|boomeramg] [--rtol R] [--lean yes|no]
//
// Rank 0 runs the program's steps on MODEL (the report goes to MODEL.rep) and
// prints NEQ, ranks, the wall time of reading, assembly (with the node graph,
// its partition, and the parts made and sent to the ranks), solution (the multigrid's set-up and the
// iterations), recovery and report, and its peak memory (and what it was after
// reading, assembly and solution); every other rank
// prints its own peak memory when it is done. MPI's start is not counted.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/run.hpp"
#include "platform/fpe.hpp"
#include "solver/iterative_module.hpp"
#include "support/models.hpp"

namespace {

using namespace planefe;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double peak_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "write") == 0) {
        // The cantilever of the whole-run benchmark (bench_solver.cpp).
        std::ofstream f(argv[4]);
        f << support::bench_cantilever(std::atoi(argv[2]), std::atoi(argv[3]));
        return f ? 0 : 1;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: planefe_bench_iterative MODEL [--pc gamg|boomeramg] [--rtol R]\n");
        return 1;
    }
    Options opt;
    opt.solver = SolverChoice::iterative;
    IterativeOptions io;
    for (int k = 2; k + 1 < argc; k += 2) {
        if (std::strcmp(argv[k], "--pc") == 0)
            io.preconditioner = std::strcmp(argv[k + 1], "boomeramg") == 0 ? IterativePreconditioner::BoomerAmg
                                                                            : IterativePreconditioner::Gamg;
        if (std::strcmp(argv[k], "--rtol") == 0) io.rtol = std::atof(argv[k + 1]);
        if (std::strcmp(argv[k], "--lean") == 0) io.lean = std::strcmp(argv[k + 1], "yes") == 0;
    }
    if (std::optional<int> status = serve_launch(opt, stderr, "planefe_bench_iterative: ")) {
        std::printf("rank %d  peak %8.1f MiB\n", mpi_launch().rank, peak_mib());
        return *status;
    }
    std::string dialogue = "\n\n";
    Files S;
    S.con.in = fmemopen(dialogue.data(), dialogue.size(), "r");
    S.con.out = std::fopen("/dev/null", "w");
    S.err = stderr;
    S.args = {argv[1], std::string(argv[1]) + ".rep"};
    Problem P;
    P.solver = SolverChoice::iterative;
    P.iterative.options = io;
    double t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
    double peak_read = 0, peak_assemble = 0, peak_solve = 0;
    std::optional<int> early = run_steps(S, P.M, true, [&] {
        start_iterative();
        t0 = now();
        OPEN_FILES(S);
        read_model(S, P);
        t1 = now();
        peak_read = peak_mib();
        assemble(S, P);
        t2 = now();
        peak_assemble = peak_mib();
        solve(S, P);
        t3 = now();
        t4 = t3;  // no report after a failed solution
        peak_solve = peak_mib();
        if (P.K->IERR != 1) return;
        P.K->release();
        connect_report(S);
        write_report(S, P);
        t4 = now();
    });
    if (early) return *early;
    const IterativeGlobalSystem& K = P.iterative;
    const IterativeFigures& f = K.figures;
    std::printf("NEQ %d  ranks %d  %s  read %.3f s  assemble %.3f s (graph %.3f s, partition %.3f s, parts %.3f s, "
                "exchange %.3f s, elements %.3f s)  "
                "solve %.3f s (set-up %.3f s, %d iterations (%d restarts) %.3f s, true residual %.2e (rounding %.2e), complexity %.2f)  "
                "report %.3f s  total %.3f s  lean %s  rank 0 peak %.1f MiB (after reading %.0f, assembly %.0f, solution %.0f)  "
                "status %d\n",
                P.M.neq(), K.ranks, io.preconditioner == IterativePreconditioner::Gamg ? "gamg" : "boomeramg",
                t1 - t0, t2 - t1, K.seconds_graph, K.seconds_partition, K.seconds_parts, f.seconds_assembly, K.seconds_elements, t3 - t2, f.seconds_setup,
                f.iterations, f.restarts, f.seconds_iterations, f.relative_residual, f.rounding_residual, f.operator_complexity, t4 - t3, t4 - t0, K.options.lean ? "yes" : "no",
                peak_mib(), peak_read, peak_assemble, peak_solve, P.K->IERR);
    return P.K->IERR == 1 ? 0 : 2;
}

#include "app/run.hpp"

#include <new>
#include <system_error>

#include "app/read_model.hpp"
#include "app/verdict.hpp"
#include "app/write_report.hpp"
#include "fem/assembly.hpp"
#include "fem/element_kinds.hpp"
#include "fem/loads.hpp"
#include "fem/supports.hpp"
#include "fem/thermal.hpp"
#include "io/errors.hpp"
#include "platform/fpe.hpp"
#include "platform/progress.hpp"
#include "solver/iterative_module.hpp"
#include "solver/solve_gj.hpp"
#include "platform/workers.hpp"

namespace planefe {

namespace {

// Step 4 of the dialogue: one typed line into a 12-character name.
std::string read_name(Files& S) {
    std::string line;
    if (!S.con.read_line(line))
        throw IoError{E_CONSOLE_EOF, "READ", "console", "end of standard input while a file name was expected"};
    line.resize(12, ' ');
    return line;
}

}  // namespace

void OPEN_FILES(Files& S) {
    Console& C = S.con;
    C.list({"******************************************************"});
    C.list({"*                                                    *"});
    C.list({"*                 PLANE  STRUCTURES                  *"});
    C.list({"*                ===================                 *"});
    C.list({"*              ELEMENTS WITH  3, 4 NODES             *"});
    C.list({"******************************************************"});
    C.list({" "});
    C.list({" "});
    C.formatted("(1X,A,$)", {" TYPE INPUT FILE NAME     > "});
    S.input_name = read_name(S);
    int in_used = TRIMLEN(S.input_name, 12);
    C.list({" "});
    C.formatted("(1X,A,$)", {" TYPE OUTPUT FILE NAME    > "});
    S.report_name = read_name(S);
    int out_used = TRIMLEN(S.report_name, 12);
    C.list({" "});

    std::string why;
    std::string in_name = S.input_name.substr(0, static_cast<std::size_t>(in_used));
    if (!open_typed(S, 1, in_name, why)) C.list({" FILE " + in_name + " NON APRIBILE "});
    std::string out_name = S.report_name.substr(0, static_cast<std::size_t>(out_used));
    if (!open_typed(S, 2, out_name, why)) C.list({" FILE " + out_name + " NON APRIBILE "});
    // The scratch streams live in memory (Results) and start empty.
}

namespace {

// Why the iterative system has no displacements: a singular matrix as a
// warning (as the sparse system's), the rest as an error report.
void report_iterative(Files& S, const IterativeGlobalSystem& K) {
    const IterativeFigures& f = K.figures;
    char text[400];
    if (K.status == IterativeStatus::Singular) {
        std::int64_t k = K.singular_eq;
        std::fprintf(S.err,
                     "warning: the stiffness matrix is singular; its diagonal is zero at node %lld %s (nothing "
                     "holds it in that direction, or folded elements cancel the others there); no report is "
                     "written\n",
                     static_cast<long long>((k + 1) / 2), k % 2 ? "x" : "y");
    } else if (K.status == IterativeStatus::Indefinite) {
        std::snprintf(text, sizeof text,
                      "the stiffness matrix is not positive definite, which the conjugate gradients need: nothing "
                      "holds the structure or a part of it (a mechanism), or clockwise or distorted elements, or "
                      "negative springs; --solver sparse tells where; no report is written");
        write_error_report(S.err, IoError{E_NOT_CONVERGED, "SOLVE", "iterative system", text});
    } else {
        std::snprintf(text, sizeof text,
                      "the conjugate gradients did not converge: relative residual %.1e after %d iterations, "
                      "tolerance %.0e (a mechanism, a part that nothing holds, or a badly conditioned model); "
                      "--solver sparse tells which; no report is written",
                      f.relative_residual, f.iterations, K.options.rtol);
        write_error_report(S.err, IoError{E_NOT_CONVERGED, "SOLVE", "iterative system", text});
    }
    std::fflush(S.err);
}

}  // namespace

SolverChoice system_for(const Model& M, SolverChoice asked, double usable_bytes, int ranks) {
    if (asked != SolverChoice::automatic) return asked;
    if (ranks > 1) return SolverChoice::iterative;
    bool exact = M.NNODES <= MAXNOD && M.NELEMS <= MAXEL;
    for (int e = 1; e <= M.NELEMS && exact; ++e) exact = !kind_of(M, e).mid_side_nodes();
    if (exact) return SolverChoice::exact;
    return sparse_run_bytes(M) > usable_bytes ? SolverChoice::iterative : SolverChoice::sparse;
}

void connect_early(Files& S) {
    // Unit 1 is connected by the first read, which comes next; the report's
    // unit is named now, before the analysis, when the name is already there
    // (an argument) or none can come (standard input at its end): a run
    // that cannot write its report ends before the work, not after it.
    connect_input(S);
    if (!S.report.connected && (S.next_arg < S.args.size() || S.con.at_end())) connect_report(S);
}

void read_model(Files& S, Problem& P) {
    progress_step("reading");
    READ_MODEL(S, P.M);
    warn_materials(S.err, P.M);
    SolverChoice system = system_for(P.M, P.solver, static_cast<double>(usable_memory()), mpi_launch().size);
    P.K = system == SolverChoice::iterative ? static_cast<GlobalSystem*>(&P.iterative)
          : system == SolverChoice::sparse  ? static_cast<GlobalSystem*>(&P.sparse)
                                            : &P.dense;
    S.con.list({" "});
    S.con.list({"..... SOLUZIONE ......NEQ=", static_cast<std::int32_t>(2 * P.M.NNODES)});
}

namespace {

// The resultant of a load vector, for the saved results: a figure, not a
// step of the analysis, so it must not end a run that the analysis would not
// end (huge coordinates may overflow the moment).
std::array<double, 3> load_resultant(const Model& M, const double* F) {
    QuietFloat quiet;
    std::array<double, 3> r{};
    for (int n = 1; n <= M.NNODES; ++n) {
        double fx = F[2 * n - 2], fy = F[2 * n - 1];
        r[0] += fx;
        r[1] += fy;
        r[2] += M.COORD(1, n) * fy - M.COORD(2, n) * fx;
    }
    return r;
}

}  // namespace

namespace {

// A part that nothing holds, or on the iterative system, which has no pivots
// to show a mechanism, parts joined at single nodes too: the iterations
// would converge on such a system whenever its loads leave the mechanism
// alone.
std::optional<Unheld> holding_tests(const Model& M, bool iterative) {
    std::optional<Unheld> unheld = first_unheld(M);
    if (!unheld && iterative) unheld = first_joined_mechanism(M);
    return unheld;
}

// The tests beside the assembly, with the traps masked, so that a fault of
// theirs cannot come before one of the assembly: where one is raised, solve
// runs them again where they run on smaller models.
void start_holding_tests(Problem& P) {
    P.holding = {};
    if (P.M.NNODES <= MAXNOD) return;
    try {
        P.holding = std::async(std::launch::async, [&M = P.M, iterative = P.uses_iterative()] {
            QuietFloat quiet;
            quiet.clear();
            std::optional<Unheld> unheld = holding_tests(M, iterative);
            return quiet.raised() ? std::nullopt : std::optional<std::optional<Unheld>>(std::move(unheld));
        });
    } catch (const std::system_error&) {
        // No thread to be had: solve runs them.
    }
}

}  // namespace

void assemble(Files& S, Problem& P) {
    progress_step(P.uses_sparse()      ? "ordering and assembling"
                  : P.uses_iterative() ? "partitioning and assembling"
                                       : "assembling",
                  P.M.NELEMS);
    // The point records are kept for the recovery within the capacities on
    // the dense system; beyond them, or on the other systems, the recovery
    // computes them again rather than hold 384 bytes per point.
    P.R.keep_records = P.K == &P.dense && P.M.NNODES <= MAXNOD && P.M.NELEMS <= MAXEL;
    start_holding_tests(P);
    ASSEMBLE(P.M, *P.K, P.W, P.R, S.err);
    load_cases(P);
}

void load_cases(Problem& P) {
    P.loads.clear();
    P.load_resultants.clear();
    for (std::size_t c = 0; c < P.M.cases.size(); ++c) P.loads.push_back(case_loads(P.M, c));
    P.K->size_rhs(static_cast<int>(P.loads.size()));
    for (std::size_t c = 0; c < P.loads.size(); ++c) {
        LOAD_VECTOR(P.M, P.loads[c], P.R, P.K->rhs(static_cast<int>(c)));
        THERMAL_LOADS(P.M, P.loads[c], P.W, P.K->rhs(static_cast<int>(c)));
        P.load_resultants.push_back(load_resultant(P.M, P.K->rhs(static_cast<int>(c))));
    }
    APPLY_SUPPORTS(P.M, P.loads, *P.K);
}

void solve(Files& S, Problem& P) {
    std::optional<std::optional<Unheld>> beside = P.holding.valid() ? P.holding.get() : std::nullopt;
    std::optional<Unheld> unheld = beside ? *beside : holding_tests(P.M, P.uses_iterative());
    // A part that nothing holds makes the matrix singular whatever its
    // values: the sparse and the iterative system are not solved for nothing
    // (the exact one is, its report being written as it comes).
    const bool no_report = P.uses_sparse() || P.uses_iterative();
    if (unheld && no_report)
        P.K->IERR = IERR_SINGULAR;
    else {
        progress_step(P.uses_sparse() ? "factorising" : "solving");
        P.K->solve();
    }
    // The iterative system's own findings (a zero diagonal, no convergence)
    // are its own to tell.
    if (!unheld && P.uses_iterative() && P.K->IERR != IERR_SOLVED) {
        report_iterative(S, P.iterative);
        return;
    }
    // The sparse and the iterative system leave no displacements to report.
    judge_solution(S.err, P.M, unheld, *P.K, no_report ? "no report is written" : nullptr);
}

ReportSet recover(Problem& P, int set, const std::function<void(int e)>& element_done) {
    progress_step("recovering strains and stresses", P.M.NELEMS);
    const std::vector<KeptRow>& kept = P.K->KEPT;
    std::vector<double> kept_f(kept.size());
    ReportSet r;
    int cases = static_cast<int>(P.M.cases.size());
    if (set < cases) {
        r.U = P.K->rhs(set);
        r.L = &P.loads[static_cast<std::size_t>(set)];
        r.case_index = set;
        for (std::size_t k = 0; k < kept.size(); ++k) kept_f[k] = kept[k].f[static_cast<std::size_t>(set)];
    } else {
        // Displacements, loads and the kept rows' right-hand sides are all
        // linear in the loads: the combination's are the sums of its cases'.
        const Combination& comb = P.M.combinations[static_cast<std::size_t>(set - cases)];
        P.combined = combination_loads(P.M, P.loads, comb);
        std::size_t neq = static_cast<std::size_t>(P.K->neq());
        P.combined_U.assign(neq, 0.0);
        for (const auto& [c, f] : comb.terms) {
            const double* u = P.K->rhs(c);
            for (std::size_t i = 0; i < neq; ++i) P.combined_U[i] += f * u[i];
            for (std::size_t k = 0; k < kept.size(); ++k) kept_f[k] += f * kept[k].f[static_cast<std::size_t>(c)];
        }
        r.U = P.combined_U.data();
        r.L = &P.combined;
        r.combination = &comb;
    }
    GAUSS_POINT_RESULTS(P.M, r.U, r.L, P.W, P.R, element_done);
    P.R.reactions = REACTIONS(P.M, *r.L, kept, kept_f, r.U, P.K->eliminates_supports());
    return r;
}

void write_report(Files& S, Problem& P) {
    WRITE_REPORT(S, P.M, P.R, result_sets(P.M), [&](int set) { return recover(P, set); });
}

void RUN(Files& S, Problem& P, const RunExtras& extras) {
    OPEN_FILES(S);
    connect_early(S);
    read_model(S, P);
    if (extras.prepare) extras.prepare(S, P);
    assemble(S, P);
    solve(S, P);
    // The sparse factorisation stops at the first missing pivot, the
    // iterative system at a zero diagonal or iterations that do not
    // converge: there are no displacements to report, and the old report stays.
    if (P.K != &P.dense && P.K->IERR != IERR_SOLVED) return;
    // The displacements and the kept rows are all that the recovery and the
    // reactions need: the factor and the matrix (most of the memory) go.
    if (P.K != &P.dense) P.K->release();
    // The report's unit is connected before the results are recovered, as
    // when the first report record needs it: a name it lacks is asked first.
    connect_report(S);
    write_report(S, P);
    if (extras.write && P.K->IERR != IERR_SINGULAR) extras.write(S, P);
}

namespace {

int out_of_memory(Files& S, const Model& M, const std::string& detail) {
    S.con.finish();
    write_error_report(S.err, IoError{E_MEMORY, "ALLOCATE", "model store",
                                      "not enough memory for a model of " + std::to_string(M.NNODES) + " nodes and " +
                                          std::to_string(M.NELEMS) + " elements" + detail});
    return 1;
}

}  // namespace

std::optional<int> run_steps(Files& S, const Model& M, bool trap_faults, const std::function<void()>& steps) {
    FaultTrap trap(trap_faults, S.con.out);
    try {
        steps();
    } catch (const IoError& e) {
        S.con.finish();
        write_error_report(S.err, e);
        return 1;
    } catch (const std::bad_alloc&) {
        // A model within the capacities may still need more memory than the
        // machine gives: the dense system of 5000 nodes alone takes 800 MB.
        return out_of_memory(S, M, "");
    } catch (const std::system_error& e) {
        // A thread that work cannot go without, refused by an address-space
        // or process limit.
        return out_of_memory(S, M, std::string(" (a thread cannot be started: ") + e.code().message() + ")");
    } catch (const OrderlyStop&) {
        S.con.layer_line("Stop - Program terminated.");
        S.con.finish();
        return 0;
    }
    return std::nullopt;
}

std::optional<int> serve_launch(const Options& opt, std::FILE* err, const char* prefix) {
    Launch launch = mpi_launch();
    if (launch.size == 1) return std::nullopt;
    if (opt.solver == SolverChoice::exact || opt.solver == SolverChoice::sparse) {
        // Rank 0 says why and gives the status: the launcher ends the others
        // when one ends with a status other than 0.
        if (launch.rank > 0) return 0;
        std::fprintf(err, "%s--solver %s runs in one process; under mpirun only --solver iterative (or auto)\n",
                     prefix, opt.solver == SolverChoice::exact ? "exact" : "sparse");
        return 1;
    }
    if (launch.rank > 0) return serve_iterative_rank();
    // The other ranks wait in MPI's start until rank 0 starts it too: before
    // the dialogue, not after a model that may take minutes to read.
    try {
        start_iterative();
    } catch (const IoError& e) {
        write_error_report(err, e);
        return 1;
    }
    return std::nullopt;
}

int planefe_main(std::FILE* in, std::FILE* out, std::FILE* err, const Options& opt, bool trap_faults,
                 const RunExtras& extras) {
    if (std::optional<int> status = serve_launch(opt, err, "planefe: ")) return *status;
    set_thread_count(opt.threads);
    ProgressDisplay progress(err, out);
    Files S;
    S.con.in = in;
    S.con.out = out;
    S.err = progress.error_stream();
    S.args = opt.files;
    Problem P;
    P.solver = opt.solver;
    if (std::optional<int> early = run_steps(S, P.M, trap_faults, [&] { RUN(S, P, extras); })) return *early;
    S.con.finish();
    return P.K->IERR == IERR_SINGULAR ? 2 : P.K->IERR == IERR_NOT_CONVERGED ? 3 : 0;
}

int planefe_main(std::FILE* in, std::FILE* out, std::FILE* err, std::vector<std::string> args, bool trap_faults) {
    Options opt;
    opt.files = std::move(args);
    return planefe_main(in, out, err, opt, trap_faults);
}

}  // namespace planefe

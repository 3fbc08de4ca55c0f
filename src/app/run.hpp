// The run: the dialogue that opens the files, and RUN itself, which performs
// one analysis from start to end in steps that the tools share.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "app/write_report.hpp"
#include "fem/results.hpp"
#include "fem/rigid_body.hpp"
#include "fem/work_area.hpp"
#include "io/files.hpp"
#include "model/model.hpp"
#include "solver/dense_system.hpp"
#include "solver/iterative_global.hpp"
#include "solver/sparse_global.hpp"

namespace planefe {

// One analysis: the model as read, its global system, the element work area
// and the results.
struct Problem {
    Model M;
    SolverChoice solver = SolverChoice::automatic;
    DenseSystem dense;
    SparseGlobalSystem sparse;
    IterativeGlobalSystem iterative;
    // The system the run uses, chosen once the model is read.
    GlobalSystem* K = &dense;
    ElementWork W;
    Results R;
    // The loads of every load case, one right-hand side each.
    std::vector<CaseLoads> loads;
    // The combination recovered last: its displacements and loads.
    std::vector<double> combined_U;
    CaseLoads combined;
    // The resultant of each case's load vector (nodal forces, inertial and
    // thermal loads) before the supports: FX, FY and the moment about the origin.
    std::vector<std::array<double, 3>> load_resultants;
    // The supports' tests of a model beyond the capacities, run beside its
    // assembly (they read the model alone): what solve takes, or nothing
    // where they met a floating-point fault, which solve then meets itself.
    std::future<std::optional<std::optional<Unheld>>> holding;

    bool uses_sparse() const { return K == &sparse; }
    bool uses_iterative() const { return K == &iterative; }
};

// The sets of results of a model: its load cases, then its combinations.
inline int result_sets(const Model& M) { return static_cast<int>(M.cases.size() + M.combinations.size()); }

void OPEN_FILES(Files& S);
// After OPEN_FILES: the units whose names are settled connected at once.
void connect_early(Files& S);

// The global system a run takes: the one asked for, or for auto the exact
// dense one for the models the plain program could run (linear elements
// within the capacities), whose reports are compared line by line; the
// iterative one on a launch of several ranks, or where the sparse system's
// estimated memory exceeds what the process may use; the sparse one for the
// rest (quadratic elements, or more nodes or elements than the capacities).
SolverChoice system_for(const Model& M, SolverChoice asked, double usable_bytes, int ranks);

// The steps of RUN after the opening of the files, in their order.
// READ_MODEL, the choice of the global system, then the console's NEQ line.
void read_model(Files& S, Problem& P);
// ASSEMBLE, then load_cases.
void assemble(Files& S, Problem& P);
// LOAD_VECTOR for every load case, one right-hand side each, then APPLY_SUPPORTS.
void load_cases(Problem& P);
// The solution of every case, with a warning on the error stream when the
// system is singular.
void solve(Files& S, Problem& P);
// The strains and stresses at the integration points, then the reactions, of
// result set `set` (a load case, or a combination formed from the cases'
// solutions and loads); element_done as GAUSS_POINT_RESULTS calls it.
ReportSet recover(Problem& P, int set, const std::function<void(int e)>& element_done = {});
// WRITE_REPORT, each set recovered in turn.
void write_report(Files& S, Problem& P);

// What a run writes beside its report, as the program's main gives it (the
// saved results of --vtu): `prepare` once the model is read, before the
// solution, so that an output that cannot be made ends the run before the
// work; `write` once the report is complete. Either ends the run by throwing
// IoError. `write` is not called for a singular system.
struct RunExtras {
    std::function<void(Files&, Problem&)> prepare, write;
};

void RUN(Files& S, Problem& P, const RunExtras& extras = {});

// Runs `steps` with the floating-point traps armed when asked, and turns the
// ways a run ends early (the error report, the orderly stop, a model too big
// for the memory) into their messages: returns the exit status of an early
// end, with the console's last line ended, or nothing when the steps ran to
// their end.
std::optional<int> run_steps(Files& S, const Model& M, bool trap_faults, const std::function<void()>& steps);

// The start of a process of an MPI launch of several: a rank other than 0
// serves its parts of the iterative system; rank 0 starts MPI and goes on
// with the run; the systems that run in one process are refused (`prefix`
// starts the message). The exit status, or nothing for the process that goes
// on with the run (always, without a launch).
std::optional<int> serve_launch(const Options& opt, std::FILE* err, const char* prefix);

// Everything the program does, on the given streams; returns the exit status.
// With trap_faults a floating-point fault ends the process at once.
int planefe_main(std::FILE* in, std::FILE* out, std::FILE* err, const Options& opt, bool trap_faults,
                 const RunExtras& extras = {});
// The same without options: `args` are the file names.
int planefe_main(std::FILE* in, std::FILE* out, std::FILE* err, std::vector<std::string> args, bool trap_faults);

}  // namespace planefe

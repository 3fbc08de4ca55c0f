// The iterative global system: the stiffness distributed over the processes
// of an MPI run (one process without a launcher), each holding the rows of its
// own nodes, solved by preconditioned conjugate gradients with algebraic
// multigrid on PETSc. Prescribed displacements are eliminated: their rows and
// columns hold only a diagonal, their couplings go to the right-hand side.
//
// Rank 0 holds the whole model and talks to the user; the functions here move
// what the other ranks need and solve. Every outcome is a status; nothing is
// printed. Node and equation numbers here are the system's own (0-based,
// grouped by rank): node q owns equations 2q (x) and 2q + 1 (y).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace planefe {

// In order of precedence: where ranks differ, all take the last.
enum class IterativeStatus {
  Ok,
  Singular,      // a diagonal that is zero: an equation nothing holds (IterativeSolve::equation)
  Indefinite,    // not positive definite: a negative diagonal, or found so by the iterations
  NotConverged,  // the iterations ended without reaching the tolerance
  OutOfMemory,   // memory could not be had on some rank
  Failed,        // the libraries refused a call (a fault of the program)
};

enum class IterativePreconditioner {
  Gamg,       // smoothed aggregation with the rigid-body modes as near-null space
  BoomerAmg,  // classical multigrid with nodal coarsening (the two equations of a node together)
};

struct IterativeOptions {
  // The solution is taken when its true residual ||f - K x|| <= rtol ||f||,
  // or where rounding keeps it above that, <= 10 eps ||K||inf ||x|| (what
  // the rounding of K x alone may leave): at 1e-12 the displacements agree
  // with the direct systems' to about 1e-12 of the largest, and the
  // reactions to about 1e-9 of the largest of theirs.
  double rtol = 1e-12;
  int max_iterations = 4000;  // of each start of the iterations
  // The iterations start again from their solution when it falls short of
  // the tolerance (their own residual drifts from the true one) at most this
  // many times; then the solve has not converged.
  int max_restarts = 3;
  IterativePreconditioner preconditioner = IterativePreconditioner::Gamg;
  // The multigrid's coarse operators formed in one pass (PETSc's
  // all-at-once triple product): some 30 % less memory on the ranks that
  // solve, for about twice the set-up's time. Taken where the run would
  // not fit in memory otherwise (iterative_run_bytes).
  bool lean = false;
};

// Where the time went, for benchmarks and notes (this rank's view).
struct IterativeFigures {
  double seconds_assembly = 0;   // the exchange of entries that other ranks computed
  double seconds_setup = 0;      // the preconditioner's hierarchy
  double seconds_iterations = 0; // the conjugate gradients of every right-hand side
  int iterations = 0;            // the most of any right-hand side, its restarts' included
  int restarts = 0;              // the most of any right-hand side
  double relative_residual = 0;  // the true ||f - K x|| / ||f|| at the end, the largest of them
  double rounding_residual = 0;  // 10 eps ||K||inf ||x|| / ||f|| of that right-hand side: the residual rounding may leave
  int worst_rhs = 0;             // the right-hand side (0-based) of those: the one that failed first
  double operator_complexity = 0;  // entries of all levels over those of the matrix (GAMG)
};

struct IterativeSolve {
  IterativeStatus status = IterativeStatus::Failed;
  std::int64_t equation = -1;  // Singular: the least original equation (1-based) without a diagonal
};

struct IterativeSystem;

// The functions as the program reaches them: they live in a library of their
// own, loaded only when a run takes the iterative system, so that a run of the
// other systems never starts MPI.
struct IterativeApi {
  // Starts MPI and PETSc in this process, once (later calls give the same);
  // the process's rank and the run's number of ranks. They end when the
  // process does, after a last signal(0) from rank 0 when the other ranks
  // still wait for one. A rank whose own call fails (OutOfMemory or Failed)
  // inside the work that all ranks do together, where the others wait for
  // it and cannot be told, calls `ending` with the status, its rank and the
  // number of ranks, and ends the whole run at once with exit status 1.
  IterativeStatus (*start)(int& rank, int& size, void (*ending)(IterativeStatus, int rank, int size));
  // Rank 0 gives `value` to every rank; the others return it. The others
  // wait without holding a processor, as long as rank 0 takes.
  int (*signal)(int value);
  // Graph partition of the nodes into `parts` parts, in this process alone:
  // the node graph is xadj (nnodes + 1 offsets into adj) and adj (0-based
  // neighbours, ascending, without the node itself); `part` becomes the
  // part of every node.
  IterativeStatus (*partition)(std::span<const std::int64_t> xadj, std::span<const std::int32_t> adj, int parts,
                               std::vector<std::int32_t>& part);
  // Rank 0 sends parts[r] to rank r > 0 (parts[0] is not sent); every other
  // rank receives its own into `mine`. Collective.
  IterativeStatus (*scatter)(const std::vector<std::vector<char>>& parts, std::vector<char>& mine);
  // The other way: every rank r > 0 sends `mine` to rank 0, which receives
  // it into all[r] (all[0] is left alone). Collective.
  IterativeStatus (*gather)(std::span<const char> mine, std::vector<std::vector<char>>& all);

  // The system of `nodes` nodes in all, whose nodes first .. first + owned - 1
  // this rank holds: for each of them, the nodes coupled to it among those
  // (diagonal) and among the others (off-diagonal), itself included, its x
  // and y, and its original 1-based node number. Collective.
  IterativeStatus (*create)(std::int64_t nodes, std::int64_t first, std::int32_t owned,
                            std::span<const std::int32_t> diagonal, std::span<const std::int32_t> off_diagonal,
                            std::span<const double> xy, std::span<const std::int32_t> original,
                            const IterativeOptions& options, IterativeSystem*& out);
  void (*destroy)(IterativeSystem* s);
  // Adds the stiffness KE of an element (n equations, column-major with
  // leading dimension ld) at the system's equations eq[0..n-1]; a prescribed
  // equation p is given as -1 - p: its row and column are left out (rank 0
  // moves their couplings to the right-hand sides).
  IterativeStatus (*add_element)(IterativeSystem& s, std::span<const std::int64_t> eq, const double* KE, int ld);
  // Collective. Rank 0 gives `nrhs` right-hand sides of every equation, one
  // after the other, and the additions to the diagonal (springs, the
  // diagonals of the prescribed equations), the other ranks nothing; one
  // preconditioner serves them all. Rank 0 gets the solutions in x, as rhs.
  IterativeSolve (*solve)(IterativeSystem& s, std::span<const double> rhs, std::span<const double> diagonal,
                          int nrhs, std::vector<double>& x);
  const IterativeFigures& (*figures)(const IterativeSystem& s);
};

}  // namespace planefe

// The library's one entry point.
extern "C" const planefe::IterativeApi* planefe_iterative_api();

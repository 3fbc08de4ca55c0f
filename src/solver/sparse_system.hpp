// The sparse global system for models beyond the dense capacities: the lower
// triangle of the symmetric stiffness, permuted once by a fill-reducing order
// of the node graph, factorised by a supernodal Cholesky factorisation (with a
// LU fallback for matrices that are not positive definite) and solved for one right-hand side.
//
// Equations are numbered from 1: node n owns 2n-1 (x) and 2n (y). Node numbers
// in the connectivity are 1-based. Nothing here prints: every outcome is a
// status for the caller to report.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace planefe {

enum class SparseStatus {
  Ok,           // done (for a solve: the displacements are in the vector)
  Singular,     // the factorisation found no pivot at SparseSolve::equation
  OutOfMemory,  // memory (or an index range of the libraries) could not be had
  BadInput,     // a size, a node or element number or a call out of order
};

// Fill-reducing order of the node graph (each node's two equations stay together).
enum class SparseOrdering {
  NodeMetis,  // nested dissection of the node graph
  NodeAmd,    // approximate minimum degree of the node graph
  NodeAuto,   // the library's own choice (minimum degree, nested dissection if that fills less)
};

// The BLAS threads of the factorisation on `processors` processors: as
// many, at most 4. The BLAS's threads wait for one another by spinning, so
// more threads than processors cost much; beyond 4 the factorisation gains
// little. The factor's bits depend on this count (the BLAS splits its sums
// by thread), so they are the same on every machine of 4 processors or
// more, whatever the run's thread count. A process that links the library
// itself sets OMP_THREAD_LIMIT to the count before the OpenMP runtime starts
// (see sparse_module).
inline int sparse_blas_threads(int processors) { return processors < 1 ? 1 : processors < 4 ? processors : 4; }

struct SparseOptions {
  int threads = 1;  // threads for building the pattern; results do not depend on it
  // BLAS threads of the factorisation, 1 to 4: the processors the process
  // may use, at most 4 (see sparse_blas_threads).
  int blas_threads = 4;
  SparseOrdering ordering = SparseOrdering::NodeAmd;
  // A simplicial factor, which calls no BLAS: its bits are the same on every
  // processor, where the supernodal factor's follow the BLAS kernel chosen
  // for it. For small systems, whose reports are compared line by line.
  bool simplicial = false;
};

// Where the time went and how large the factor is, for benchmarks and notes.
struct SparseFigures {
  double seconds_pattern = 0;   // node graph and scalar pattern
  double seconds_ordering = 0;  // fill-reducing order of the node graph
  // Supernodal symbolic analysis, on a thread of its own beside the element
  // assembly, and how long the end of the assembly (or the factorisation)
  // then waited for it.
  double seconds_symbolic = 0;
  double seconds_symbolic_wait = 0;
  double seconds_numeric = 0;   // the last numeric factorisation (including a fallback)
  // The last forward and back substitution: of its plain vectors, of its
  // scaled ones (beside them, on a thread of its own) and of both.
  double seconds_solve = 0;
  double seconds_solve_scaled = 0;
  double seconds_solve_both = 0;
  std::int64_t nnz_matrix = 0;  // stored entries of the lower triangle
  std::int64_t nnz_factor = 0;  // entries of the supernodal factor
  double flops = 0;             // floating-point operations of the factorisation
  int blas_threads = 0;         // BLAS threads of the last factorisation
  bool indefinite = false;      // the last factorisation needed the LU fallback
};

struct SparseSystem;
struct SparseSystemFree {
  void operator()(SparseSystem* s) const;
};
using SparseSystemPtr = std::unique_ptr<SparseSystem, SparseSystemFree>;

// Builds the pattern of the stiffness of `nnodes` nodes from the element
// connectivity (element e has the nodes enodes[eptr[e-1]] .. enodes[eptr[e]-1],
// 3, 4, 6, 8 or 9 of them), orders it and starts the analysis of the factor,
// which runs while the elements are added; the first call that needs it
// (sparse_add_diagonal's first, sparse_factorise) waits for it and returns
// its status (OutOfMemory) where it failed. Nodes that no
// element uses keep their two diagonal entries. On Ok, `out` holds a system
// with all values zero.
SparseStatus sparse_create(std::int64_t nnodes, std::span<const std::int64_t> eptr,
                           std::span<const std::int32_t> enodes, const SparseOptions& options,
                           SparseSystemPtr& out);

// Adds the element stiffness KE of element e (1-based): NEDOF x NEDOF column by
// column, NEDOF = 2 x its node count, local equations node by node, x before y.
// Only the lower triangle of the global matrix is stored, so the entries of KE
// that land above the diagonal are not read (KE is taken as symmetric). Calls
// for elements that share no node may run on different threads at once.
SparseStatus sparse_add_element(SparseSystem& s, std::int64_t e, std::span<const double> ke);

// Adds `value` to the diagonal entry of equation eq (a penalty, a spring).
// The first such call ends the element assembly: the assembled diagonal is
// kept for the rows (sparse_row), later sparse_add_element calls are refused,
// and the analysis is waited for (its status if it failed).
SparseStatus sparse_add_diagonal(SparseSystem& s, std::int64_t eq, double value);

struct SparseSolve {
  SparseStatus status = SparseStatus::BadInput;
  std::int64_t equation = 0;  // Singular: the 1-based equation without a pivot
  bool indefinite = false;    // not positive definite: solved by the LU fallback
  // Ok: the pivot smallest against its row's largest magnitude (with the
  // additions), its 1-based equation and that ratio of magnitudes.
  std::int64_t weakest = 0;
  double weakest_ratio = 1.0;
};

// Factorises the matrix. A row of zeros (with the additions) is Singular
// before any factorisation; a pivot that is zero or not finite (an entry
// that is not) counts as no pivot: Singular at it. Every other pivot is
// taken.
SparseSolve sparse_factorise(SparseSystem& s);

// After an Ok factorisation: `plain` and `scaled` hold vectors of 2 x nnodes
// values one after the other, each in equation order; those of `plain`
// become K^-1 x, those of `scaled` S^-1 x, S = R^-1/2 K R^-1/2 the matrix
// scaled by its rows (R the largest magnitude of each row with the
// additions), the solutions of the condition estimate. Each kind is solved
// in one pass over the factor, the two passes at once on two threads; the
// bits of each are those of its vectors solved by themselves (the library's
// substitution sums otherwise for another count of columns).
SparseStatus sparse_solve_factored(SparseSystem& s, std::span<double> plain, std::span<double> scaled);

// Factorises the matrix (sparse_factorise) and solves K x = f for nrhs
// right-hand sides, once factorised: `rhs` holds them on entry (2 x nnodes
// values each, in equation order, one after the other) and the solutions on
// return when the status is Ok; otherwise it is left unchanged.
SparseSolve sparse_solve(SparseSystem& s, std::span<double> rhs, int nrhs = 1);

// The 1-norm of that scaled matrix, its largest column sum of magnitudes.
double sparse_scaled_norm1(const SparseSystem& s);

// Row eq of the matrix as the elements assembled it (without what
// sparse_add_diagonal added), as (1-based equation, value) in increasing
// equation order, every stored entry of the row including zeros.
SparseStatus sparse_row(const SparseSystem& s, std::int64_t eq,
                        std::vector<std::pair<std::int64_t, double>>& out);

// `out` = the sum over the row of sparse_row of value x x[equation - 1], in
// increasing equation order; with `with_additions` the diagonal includes what
// sparse_add_diagonal added (the row of the system that is solved).
SparseStatus sparse_row_product(const SparseSystem& s, std::int64_t eq, std::span<const double> x,
                                bool with_additions, double& out);

// Waits for the symbolic analysis, whose figures these are too.
const SparseFigures& sparse_figures(SparseSystem& s);

// The functions above as the program reaches them: they live in a library of
// their own, loaded only when a run takes the sparse system, so that a run of
// the dense system never loads the sparse solver and its BLAS (whose threads
// and buffers would otherwise be set up in every process).
struct SparseApi {
  SparseStatus (*create)(std::int64_t nnodes, std::span<const std::int64_t> eptr,
                         std::span<const std::int32_t> enodes, const SparseOptions& options, SparseSystem*& out);
  void (*destroy)(SparseSystem* s);
  SparseStatus (*add_element)(SparseSystem& s, std::int64_t e, std::span<const double> ke);
  SparseStatus (*add_diagonal)(SparseSystem& s, std::int64_t eq, double value);
  SparseSolve (*factorise)(SparseSystem& s);
  SparseStatus (*solve_factored)(SparseSystem& s, std::span<double> plain, std::span<double> scaled);
  double (*scaled_norm1)(const SparseSystem& s);
  SparseStatus (*row)(const SparseSystem& s, std::int64_t eq, std::vector<std::pair<std::int64_t, double>>& out);
  const SparseFigures& (*figures)(SparseSystem& s);
};

}  // namespace planefe

// The library's one entry point.
extern "C" const planefe::SparseApi* planefe_sparse_api();

namespace planefe {

}  // namespace planefe

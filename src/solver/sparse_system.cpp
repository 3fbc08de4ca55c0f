// The sparse global system on CHOLMOD's supernodal LL' (simplicial for small
// systems), with UMFPACK's LU as the fallback for matrices that are not
// positive definite, and OpenBLAS underneath the supernodal factor and the LU.
#include "solver/sparse_system.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include <pthread.h>

#include <cholmod.h>
#include <umfpack.h>

extern "C" void openblas_set_num_threads(int num_threads);
// The OpenMP runtime under OpenBLAS (libgomp): a parallel region of
// num_threads threads running fn(data) on each.
extern "C" void GOMP_parallel(void (*fn)(void*), void* data, unsigned num_threads, unsigned flags);
extern "C" int omp_get_thread_num();

namespace planefe {

namespace {

using Idx = SuiteSparse_long;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Errors become statuses: the library must neither print nor stop the program.
void quiet_error_handler(int, const char*, int, const char*) {}

}  // namespace

struct SparseSystem {
  std::int64_t nnodes = 0;
  std::vector<std::int64_t> eptr;       // element connectivity, 0-based offsets
  std::vector<std::int32_t> enodes;     // permuted node indices, 0-based
  std::vector<std::int64_t> perm;       // permuted node -> node (0-based)
  std::vector<std::int64_t> iperm;      // node -> permuted node
  std::vector<std::int64_t> adjp, adji; // node graph, original numbering, no self
  std::vector<std::int64_t> lowp, lowi; // permuted node graph, neighbours above only
  std::vector<double> diag_assembled;   // diagonal before the first addition
  bool assembly_closed = false;
  cholmod_common c{};
  bool started = false;
  cholmod_sparse* A = nullptr;  // lower triangle of the permuted matrix
  bool simplicial = false;       // the factor without the BLAS
  cholmod_factor* L = nullptr;  // symbolic (or numeric) factor, supernodal unless simplicial
  cholmod_sparse* A_full = nullptr;  // both triangles, for the LU fallback
  void* lu = nullptr;                // the LU fallback's numeric factor
  bool factored = false;             // the last factorisation was Ok: its factor stands
  // 1 / sqrt of each row's largest magnitude (1 for a row of zeros), permuted
  // order: the condition estimate's scaling, set by each factorisation.
  std::vector<double> scale;
  SparseFigures figures;
  int blas_threads = 4;  // of the factorisation
  // The symbolic analysis runs on a thread of its own while the elements are
  // assembled: until it is joined (wait_analysis) it alone uses c, L and the
  // factor's figures, and it reads only A's pattern, never the values that
  // the assembly adds into.
  pthread_t analysis{};
  bool analysing = false;
  SparseStatus analysis_status = SparseStatus::Ok;

  ~SparseSystem();
};

namespace {

// Joins the symbolic analysis, if it runs: its status.
SparseStatus wait_analysis(SparseSystem& s) {
  if (s.analysing) {
    const auto t0 = std::chrono::steady_clock::now();
    ::pthread_join(s.analysis, nullptr);
    s.analysing = false;
    s.figures.seconds_symbolic_wait = seconds_since(t0);
  }
  return s.analysis_status;
}

}  // namespace

SparseSystem::~SparseSystem() {
  wait_analysis(*this);
  if (lu != nullptr) umfpack_dl_free_numeric(&lu);
  if (started) {
    cholmod_l_free_sparse(&A_full, &c);
    cholmod_l_free_factor(&L, &c);
    cholmod_l_free_sparse(&A, &c);
    cholmod_l_finish(&c);
  }
}

void SparseSystemFree::operator()(SparseSystem* s) const { delete s; }

namespace {

SparseStatus from_cholmod(int status) {
  if (status == CHOLMOD_OUT_OF_MEMORY || status == CHOLMOD_TOO_LARGE) return SparseStatus::OutOfMemory;
  return status < CHOLMOD_OK ? SparseStatus::BadInput : SparseStatus::Ok;
}

// Position in A->x of the entry at scalar row 2*qr+dr, column 2*qc+dc of the
// permuted matrix, which must lie on or below the diagonal.
std::int64_t position(const SparseSystem& s, std::int64_t qr, int dr, std::int64_t qc, int dc) {
  const Idx* Ap = static_cast<const Idx*>(s.A->p);
  const std::int64_t m = s.lowp[qc + 1] - s.lowp[qc];
  const std::int64_t px = Ap[2 * qc];
  const std::int64_t py = px + 2 + 2 * m;  // column y: diagonal, then the neighbours
  if (qr == qc) return dc == 0 ? px + dr : py;
  const auto first = s.lowi.begin() + s.lowp[qc];
  const std::int64_t t = std::lower_bound(first, first + m, qr) - first;
  return (dc == 0 ? px + 2 : py + 1) + 2 * t + dr;
}

// The entry of the symmetric matrix at two scalar permuted indices, either order.
std::int64_t position_sym(const SparseSystem& s, std::int64_t ki, std::int64_t kj) {
  if (ki < kj) std::swap(ki, kj);
  return position(s, ki / 2, static_cast<int>(ki % 2), kj / 2, static_cast<int>(kj % 2));
}

bool valid_connectivity(std::int64_t nnodes, std::span<const std::int64_t> eptr,
                        std::span<const std::int32_t> enodes) {
  // Permuted node numbers are kept in 32 bits, as the connectivity's are.
  if (nnodes < 1 || nnodes > std::numeric_limits<std::int32_t>::max()) return false;
  if (eptr.empty() || eptr[0] != 0) return false;
  if (eptr.back() != static_cast<std::int64_t>(enodes.size())) return false;
  for (std::size_t e = 1; e < eptr.size(); ++e) {
    const std::int64_t k = eptr[e] - eptr[e - 1];
    if (k != 3 && k != 4 && k != 6 && k != 8 && k != 9) return false;
  }
  for (std::int32_t n : enodes)
    if (n < 1 || n > nnodes) return false;
  return true;
}

// Runs body(first, last) on `threads` contiguous ranges of [0, n) at once.
// Each range writes only its own part of the result, so the result is the
// same for any thread count. Memory exhausted in a worker resurfaces here.
template <class Body>
void for_ranges(std::int64_t n, int threads, const Body& body) {
  const std::int64_t chunks = std::clamp<std::int64_t>(n / 65536, 1, threads);
  std::atomic<bool> failed{false};
  auto run = [&](std::int64_t c) {
    try {
      body(n * c / chunks, n * (c + 1) / chunks);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  };
  std::vector<std::thread> pool;
  std::int64_t c = 1;
  try {
    for (; c < chunks; ++c) pool.emplace_back(run, c);
  } catch (const std::system_error&) {
    // No more threads to be had: the rest runs here.
  }
  run(0);
  for (std::int64_t r = c; r < chunks; ++r) run(r);
  for (std::thread& t : pool) t.join();
  if (failed) throw std::bad_alloc();
}

// Node graph from the connectivity through the node -> element incidence:
// each node's neighbours sorted, itself left out.
void build_node_graph(SparseSystem& s, std::span<const std::int64_t> eptr,
                      std::span<const std::int32_t> enodes, int threads) {
  const std::int64_t n = s.nnodes;
  const std::int64_t ne = static_cast<std::int64_t>(eptr.size()) - 1;
  std::vector<std::int64_t> incp(n + 1, 0);
  for (std::int32_t v : enodes) ++incp[v];
  for (std::int64_t i = 0; i < n; ++i) incp[i + 1] += incp[i];
  std::vector<std::int64_t> inc(incp[n]);
  {
    std::vector<std::int64_t> next(incp.begin(), incp.end() - 1);
    for (std::int64_t e = 0; e < ne; ++e)
      for (std::int64_t k = eptr[e]; k < eptr[e + 1]; ++k) inc[next[enodes[k] - 1]++] = e;
  }
  // The nodes of the elements at v, sorted, once each, v left out.
  auto neighbours = [&](std::int64_t v, std::vector<std::int64_t>& nb) {
    nb.clear();
    for (std::int64_t k = incp[v]; k < incp[v + 1]; ++k)
      for (std::int64_t j = eptr[inc[k]]; j < eptr[inc[k] + 1]; ++j)
        if (enodes[j] - 1 != v) nb.push_back(enodes[j] - 1);
    std::sort(nb.begin(), nb.end());
    nb.erase(std::unique(nb.begin(), nb.end()), nb.end());
  };
  s.adjp.assign(n + 1, 0);
  for_ranges(n, threads, [&](std::int64_t first, std::int64_t last) {
    std::vector<std::int64_t> nb;
    for (std::int64_t v = first; v < last; ++v) {
      neighbours(v, nb);
      s.adjp[v + 1] = static_cast<std::int64_t>(nb.size());
    }
  });
  for (std::int64_t v = 0; v < n; ++v) s.adjp[v + 1] += s.adjp[v];
  s.adji.resize(s.adjp[n]);
  for_ranges(n, threads, [&](std::int64_t first, std::int64_t last) {
    std::vector<std::int64_t> nb;
    for (std::int64_t v = first; v < last; ++v) {
      neighbours(v, nb);
      std::copy(nb.begin(), nb.end(), s.adji.begin() + s.adjp[v]);
    }
  });
}

// Node permutation by the library's analysis of the node graph alone, with
// the weighted postorder of its elimination tree.
SparseStatus order_nodes(SparseSystem& s, SparseOrdering ordering) {
  const std::int64_t n = s.nnodes;
  cholmod_sparse* G = cholmod_l_allocate_sparse(n, n, std::max<std::int64_t>(s.adjp[n], 1), 1, 1, 1,
                                                CHOLMOD_PATTERN, &s.c);
  if (G == nullptr) return from_cholmod(s.c.status);
  std::copy(s.adjp.begin(), s.adjp.end(), static_cast<Idx*>(G->p));
  std::copy(s.adji.begin(), s.adji.end(), static_cast<Idx*>(G->i));
  s.c.supernodal = CHOLMOD_SIMPLICIAL;
  s.c.postorder = 1;
  if (ordering == SparseOrdering::NodeAuto) {
    s.c.nmethods = 0;
  } else {
    s.c.nmethods = 1;
    s.c.method[0].ordering = ordering == SparseOrdering::NodeMetis ? CHOLMOD_METIS : CHOLMOD_AMD;
  }
  cholmod_factor* Ln = cholmod_l_analyze(G, &s.c);
  cholmod_l_free_sparse(&G, &s.c);
  if (Ln == nullptr) return from_cholmod(s.c.status);
  const Idx* P = static_cast<const Idx*>(Ln->Perm);
  s.perm.assign(P, P + n);
  cholmod_l_free_factor(&Ln, &s.c);
  s.iperm.assign(n, 0);
  for (std::int64_t q = 0; q < n; ++q) s.iperm[s.perm[q]] = q;
  return SparseStatus::Ok;
}

// The permuted lower pattern: node column q holds the neighbours above it,
// scalar column 2q its diagonal, 2q+1, then both equations of each neighbour;
// column 2q+1 its diagonal and both equations of each neighbour.
SparseStatus build_matrix(SparseSystem& s, int threads) {
  const std::int64_t n = s.nnodes;
  s.lowp.assign(n + 1, 0);
  for_ranges(n, threads, [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t q = first; q < last; ++q) {
      const std::int64_t v = s.perm[q];
      std::int64_t m = 0;
      for (std::int64_t k = s.adjp[v]; k < s.adjp[v + 1]; ++k) m += s.iperm[s.adji[k]] > q;
      s.lowp[q + 1] = m;
    }
  });
  for (std::int64_t q = 0; q < n; ++q) s.lowp[q + 1] += s.lowp[q];
  s.lowi.resize(s.lowp[n]);
  const std::int64_t nnz = 3 * n + 4 * s.lowp[n];
  s.A = cholmod_l_allocate_sparse(2 * n, 2 * n, nnz, 1, 1, -1, CHOLMOD_REAL, &s.c);
  if (s.A == nullptr) return from_cholmod(s.c.status);
  Idx* Ap = static_cast<Idx*>(s.A->p);
  Idx* Ai = static_cast<Idx*>(s.A->i);
  double* Ax = static_cast<double*>(s.A->x);
  for_ranges(n, threads, [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t q = first; q < last; ++q) {
      const std::int64_t v = s.perm[q];
      std::int64_t at = s.lowp[q];
      for (std::int64_t k = s.adjp[v]; k < s.adjp[v + 1]; ++k)
        if (s.iperm[s.adji[k]] > q) s.lowi[at++] = s.iperm[s.adji[k]];
      std::sort(s.lowi.begin() + s.lowp[q], s.lowi.begin() + at);
      at = 3 * q + 4 * s.lowp[q];  // columns before 2q: 3 + 4 m entries per node
      for (int d = 0; d < 2; ++d) {
        Ap[2 * q + d] = at;
        if (d == 0) Ai[at++] = 2 * q;
        Ai[at++] = 2 * q + 1;
        for (std::int64_t k = s.lowp[q]; k < s.lowp[q + 1]; ++k) {
          Ai[at++] = 2 * s.lowi[k];
          Ai[at++] = 2 * s.lowi[k] + 1;
        }
      }
      std::fill(Ax + 3 * q + 4 * s.lowp[q], Ax + at, 0.0);
    }
  });
  Ap[2 * n] = nnz;
  s.figures.nnz_matrix = nnz;
  return SparseStatus::Ok;
}

// Symbolic factor of the matrix as permuted: no further ordering. A
// simplicial factor is LL' like the supernodal one, so that both stop at a
// pivot that is not positive.
SparseStatus analyse(SparseSystem& s) {
  s.c.nmethods = 1;
  s.c.method[0].ordering = CHOLMOD_NATURAL;
  s.c.postorder = 0;
  s.c.supernodal = s.simplicial ? CHOLMOD_SIMPLICIAL : CHOLMOD_SUPERNODAL;
  s.c.final_ll = 1;
  // A's pattern alone (a header without its values): the elements may be
  // adding into the values meanwhile.
  cholmod_sparse pattern = *s.A;
  pattern.xtype = CHOLMOD_PATTERN;
  pattern.x = nullptr;
  s.L = cholmod_l_analyze(&pattern, &s.c);
  if (s.L == nullptr) return from_cholmod(s.c.status);
  s.figures.nnz_factor = static_cast<std::int64_t>(s.c.lnz);
  s.figures.flops = s.c.fl;
  return SparseStatus::Ok;
}

void run_analysis(SparseSystem& s) {
  const auto t0 = std::chrono::steady_clock::now();
  s.analysis_status = analyse(s);
  s.figures.seconds_symbolic = seconds_since(t0);
}

// fn(data) started on a thread of its own, false where none can be had. Its
// stack is set small: the process's stack limit, every new thread's default,
// may be set for far larger ones.
bool start_thread(pthread_t& t, void* (*fn)(void*), void* data) {
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return false;
  const bool ok = ::pthread_attr_setstacksize(&attr, std::size_t{16} << 20) == 0 &&
                  ::pthread_create(&t, &attr, fn, data) == 0;
  ::pthread_attr_destroy(&attr);
  return ok;
}

// The symbolic analysis started on its own thread, or run here where no
// thread can be had.
void start_analysis(SparseSystem& s) {
  s.analysing = start_thread(
      s.analysis,
      [](void* p) -> void* {
        run_analysis(*static_cast<SparseSystem*>(p));
        return nullptr;
      },
      &s);
  if (!s.analysing) run_analysis(s);
}

// Original 0-based equation of a scalar permuted index.
std::int64_t original_equation(const SparseSystem& s, std::int64_t k) {
  return 2 * s.perm[k / 2] + k % 2;
}

// A pivot that is zero or not finite (an entry that is not) is no pivot.
// Every other pivot is taken: how far the solution can be trusted is for the
// condition estimate to say, which pivots alone do not tell.
bool pivot_missing(double pivot) { return !(std::fabs(pivot) > 0.0 && std::isfinite(pivot)); }

// The pivots in elimination order: the first missing one ends the search
// (Singular at it), and the weakest in the scaled matrix is kept.
struct PivotScan {
  const SparseSystem& s;
  SparseSolve result{SparseStatus::Ok, 0, false};
  // The pivot of row i and column k (permuted numbering).
  bool take(std::int64_t i, std::int64_t k, double pivot) {
    if (pivot_missing(pivot)) {
      result.status = SparseStatus::Singular;
      result.equation = original_equation(s, k) + 1;
      return false;
    }
    const double r = std::fabs(pivot) * s.scale[i] * s.scale[k];
    if (result.weakest == 0 || r < result.weakest_ratio) {
      result.weakest = original_equation(s, k) + 1;
      result.weakest_ratio = r;
    }
    return true;
  }
};

// The Cholesky factor's pivots, the squares of its diagonal.
SparseSolve scan_cholesky(const SparseSystem& s, const cholmod_factor* F) {
  PivotScan scan{s};
  const double* Lx = static_cast<const double*>(F->x);
  if (F->is_super) {
    const Idx* super = static_cast<const Idx*>(F->super);
    const Idx* pi = static_cast<const Idx*>(F->pi);
    const Idx* px = static_cast<const Idx*>(F->px);
    for (std::size_t sn = 0; sn < F->nsuper; ++sn) {
      const std::int64_t nsrow = pi[sn + 1] - pi[sn];
      for (std::int64_t k = super[sn]; k < super[sn + 1]; ++k) {
        const std::int64_t j = k - super[sn];
        const double l = Lx[px[sn] + j * nsrow + j];
        if (!scan.take(k, k, l * l)) return scan.result;
      }
    }
    return scan.result;
  }
  const Idx* Lp = static_cast<const Idx*>(F->p);
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(F->n); ++k) {
    const double d = Lx[Lp[k]];  // L's diagonal, or D's for LDL'
    if (!scan.take(k, k, F->is_ll ? d * d : d)) return scan.result;
  }
  return scan.result;
}

SparseSolve singular_at(const SparseSystem& s, std::int64_t k) {
  return {SparseStatus::Singular, original_equation(s, k) + 1, false};
}

// The scale factors of the rows; the first equation, in the original
// numbering, whose row is all zero with the additions: its matrix is singular
// before any factorisation (a node of no element and no support, elements of
// no stiffness), which a factorisation would find only after much work on the
// rest. -1 when there is none.
std::int64_t scale_rows(SparseSystem& s) {
  const std::int64_t n = 2 * s.nnodes;
  const Idx* Ap = static_cast<const Idx*>(s.A->p);
  const Idx* Ai = static_cast<const Idx*>(s.A->i);
  const double* Ax = static_cast<const double*>(s.A->x);
  std::vector<double> largest(static_cast<std::size_t>(n), 0.0);
  for (std::int64_t k = 0; k < n; ++k)
    for (std::int64_t p = Ap[k]; p < Ap[k + 1]; ++p) {
      const double v = std::fabs(Ax[p]);
      largest[k] = std::max(largest[k], v);
      largest[Ai[p]] = std::max(largest[Ai[p]], v);
    }
  s.scale.assign(static_cast<std::size_t>(n), 1.0);
  std::int64_t first = -1;
  for (std::int64_t k = 0; k < n; ++k) {
    if (largest[k] != 0.0)
      s.scale[k] = 1.0 / std::sqrt(largest[k]);
    else if (first < 0 || original_equation(s, k) < original_equation(s, first))
      first = k;
  }
  return first;
}

void free_lu(SparseSystem& s) {
  if (s.lu != nullptr) umfpack_dl_free_numeric(&s.lu);
  cholmod_l_free_sparse(&s.A_full, &s.c);
}

// With the order given, the analysis fails in its ordering step only for want of memory.
SparseStatus from_umfpack(Idx status) {
  return status == UMFPACK_ERROR_out_of_memory || status == UMFPACK_ERROR_ordering_failed
             ? SparseStatus::OutOfMemory
             : SparseStatus::BadInput;
}

// The LU keeps the fill-reducing order (no ordering of its own), prefers the
// diagonal pivots of a symmetric matrix and does not scale, so that its
// pivots compare with the diagonal as the Cholesky pivots do.
void lu_control(double* control) {
  umfpack_dl_defaults(control);
  control[UMFPACK_STRATEGY] = UMFPACK_STRATEGY_SYMMETRIC;
  control[UMFPACK_ORDERING] = UMFPACK_ORDERING_NONE;
  control[UMFPACK_SCALE] = UMFPACK_SCALE_NONE;
}

// LU of the whole matrix into s.lu; Singular names the column of the first
// step, in pivot order, without a pivot.
SparseSolve factorise_lu(SparseSystem& s) {
  s.A_full = cholmod_l_copy(s.A, 0, 1, &s.c);
  if (s.A_full == nullptr || !cholmod_l_sort(s.A_full, &s.c)) return {from_cholmod(s.c.status), 0, false};
  const Idx n = static_cast<Idx>(s.A_full->ncol);
  const Idx* Fp = static_cast<const Idx*>(s.A_full->p);
  const Idx* Fi = static_cast<const Idx*>(s.A_full->i);
  const double* Fx = static_cast<const double*>(s.A_full->x);
  double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
  lu_control(control);
  void* symbolic = nullptr;
  Idx st = umfpack_dl_symbolic(n, n, Fp, Fi, Fx, &symbolic, control, info);
  if (st != UMFPACK_OK) return {from_umfpack(st), 0, false};
  st = umfpack_dl_numeric(Fp, Fi, Fx, symbolic, &s.lu, control, info);
  umfpack_dl_free_symbolic(&symbolic);
  // A singular matrix is only a warning here: the pivots below tell where.
  if (st < 0) return {from_umfpack(st), 0, false};
  std::vector<Idx> P(n), Q(n);
  std::vector<double> D(n);
  Idx do_recip = 0;
  st = umfpack_dl_get_numeric(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, P.data(), Q.data(), D.data(),
                              &do_recip, nullptr, s.lu);
  if (st != UMFPACK_OK) return {from_umfpack(st), 0, false};
  PivotScan scan{s};
  for (Idx k = 0; k < n; ++k)
    if (!scan.take(P[k], Q[k], D[k])) return scan.result;
  scan.result.indefinite = true;
  return scan.result;
}

// The OpenMP runtime's team of `threads` started by this thread (the
// BLAS's count, which the loader made the runtime's limit too), or false
// when the system refuses them. The OpenMP runtime ends the process when it cannot start a
// thread (an address-space limit that the library's load left just enough
// for): threads of the same stack size are tried first, and once they could
// be had, the runtime's team is formed at once and kept for every later
// region of this thread, so that it starts no thread where it could fail.
bool blas_threads_started(int threads) {
  thread_local int started = 0;
  if (started >= threads) return true;
  std::vector<pthread_t> tried;
  bool ok = true;
  for (int k = 1; k < threads && ok; ++k) {
    pthread_t t;
    ok = ::pthread_create(&t, nullptr, [](void*) -> void* { return nullptr; }, nullptr) == 0;
    if (ok) tried.push_back(t);
  }
  for (pthread_t t : tried) ::pthread_join(t, nullptr);
  if (!ok) return false;
  GOMP_parallel([](void*) {}, nullptr, threads, 0);
  started = threads;
  return true;
}

// Numeric factor: supernodal LL' into s.L or, when that meets a pivot that is
// not positive, LU with pivoting into s.lu. Singular names the column.
SparseSolve factorise(SparseSystem& s) {
  free_lu(s);
  if (const std::int64_t k = scale_rows(s); k >= 0) return singular_at(s, k);
  if (s.L == nullptr) {
    if (SparseStatus st = analyse(s); st != SparseStatus::Ok) return {st, 0, false};
  }
  if (!blas_threads_started(s.blas_threads)) return {SparseStatus::OutOfMemory, 0, false};
  openblas_set_num_threads(s.blas_threads);
  s.figures.blas_threads = s.blas_threads;
  s.c.quick_return_if_not_posdef = 1;
  cholmod_l_factorize(s.A, s.L, &s.c);
  if (s.c.status == CHOLMOD_OK) return scan_cholesky(s, s.L);
  if (s.c.status != CHOLMOD_NOT_POSDEF) return {from_cholmod(s.c.status), 0, false};
  // Not positive definite: the supernodal factor makes way for the LU.
  cholmod_l_free_factor(&s.L, &s.c);
  s.c.status = CHOLMOD_OK;
  try {
    return factorise_lu(s);
  } catch (const std::bad_alloc&) {
    return {SparseStatus::OutOfMemory, 0, false};
  }
}

}  // namespace

SparseStatus sparse_create(std::int64_t nnodes, std::span<const std::int64_t> eptr,
                           std::span<const std::int32_t> enodes, const SparseOptions& options,
                           SparseSystemPtr& out) {
  out.reset();
  if (options.threads < 1 || options.blas_threads < 1 || options.blas_threads > 4 ||
      !valid_connectivity(nnodes, eptr, enodes)) return SparseStatus::BadInput;
  try {
    // The library's messages would go to standard output: none is wanted.
    static const bool quiet = (SuiteSparse_config.printf_func = nullptr, true);
    (void)quiet;
    SparseSystemPtr s(new SparseSystem);
    s->nnodes = nnodes;
    s->blas_threads = options.blas_threads;
    s->simplicial = options.simplicial;
    if (!cholmod_l_start(&s->c)) return SparseStatus::OutOfMemory;
    s->started = true;
    s->c.print = 0;
    s->c.error_handler = quiet_error_handler;
    s->c.final_asis = 1;

    auto t0 = std::chrono::steady_clock::now();
    build_node_graph(*s, eptr, enodes, options.threads);
    s->figures.seconds_pattern = seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    if (SparseStatus st = order_nodes(*s, options.ordering); st != SparseStatus::Ok) return st;
    s->figures.seconds_ordering = seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    if (SparseStatus st = build_matrix(*s, options.threads); st != SparseStatus::Ok) return st;
    s->eptr.assign(eptr.begin(), eptr.end());
    s->enodes.resize(enodes.size());
    for (std::size_t k = 0; k < enodes.size(); ++k)
      s->enodes[k] = static_cast<std::int32_t>(s->iperm[enodes[k] - 1]);
    s->figures.seconds_pattern += seconds_since(t0);

    start_analysis(*s);
    if (!s->analysing && s->analysis_status != SparseStatus::Ok) return s->analysis_status;
    out = std::move(s);
    return SparseStatus::Ok;
  } catch (const std::bad_alloc&) {
    return SparseStatus::OutOfMemory;
  } catch (const std::length_error&) {
    return SparseStatus::OutOfMemory;
  }
}

SparseStatus sparse_add_element(SparseSystem& s, std::int64_t e, std::span<const double> ke) {
  const std::int64_t ne = static_cast<std::int64_t>(s.eptr.size()) - 1;
  if (s.assembly_closed || e < 1 || e > ne) return SparseStatus::BadInput;
  const std::int64_t first = s.eptr[e - 1];
  const int k = static_cast<int>(s.eptr[e] - first);
  const int nedof = 2 * k;
  if (ke.size() != static_cast<std::size_t>(nedof * nedof)) return SparseStatus::BadInput;
  const std::int32_t* q = s.enodes.data() + first;
  double* Ax = static_cast<double*>(s.A->x);
  for (int b = 0; b < k; ++b) {
    for (int a = 0; a < k; ++a) {
      const double* col = ke.data() + static_cast<std::size_t>(2 * b) * nedof + 2 * a;
      if (q[a] > q[b]) {
        const std::int64_t px = position(s, q[a], 0, q[b], 0);
        const std::int64_t py = position(s, q[a], 0, q[b], 1);
        Ax[px] += col[0];
        Ax[px + 1] += col[1];
        Ax[py] += col[nedof];
        Ax[py + 1] += col[nedof + 1];
      } else if (q[a] == q[b]) {
        const std::int64_t px = position(s, q[a], 0, q[b], 0);
        Ax[px] += col[0];
        Ax[px + 1] += col[1];
        Ax[position(s, q[a], 1, q[b], 1)] += col[nedof + 1];
      }
    }
  }
  return SparseStatus::Ok;
}

SparseStatus sparse_add_diagonal(SparseSystem& s, std::int64_t eq, double value) {
  if (eq < 1 || eq > 2 * s.nnodes) return SparseStatus::BadInput;
  const Idx* Ap = static_cast<const Idx*>(s.A->p);
  double* Ax = static_cast<double*>(s.A->x);
  if (!s.assembly_closed) {
    if (SparseStatus st = wait_analysis(s); st != SparseStatus::Ok) return st;
    try {
      s.diag_assembled.resize(2 * s.nnodes);
    } catch (const std::bad_alloc&) {
      return SparseStatus::OutOfMemory;
    }
    for (std::int64_t k = 0; k < 2 * s.nnodes; ++k) s.diag_assembled[k] = Ax[Ap[k]];
    s.assembly_closed = true;
  }
  const std::int64_t k = 2 * s.iperm[(eq - 1) / 2] + (eq - 1) % 2;
  Ax[Ap[k]] += value;
  return SparseStatus::Ok;
}

namespace {

// x = K^-1 b by the factor made for k vectors, all in the permuted
// numbering, one after the other: fill(b) writes b, take(x) reads x. The
// library's workspace and statuses are c's: calls with commons of their own
// may run at once, each reading the factor alone.
template <class Fill, class Take>
SparseStatus solve_by_factor(const SparseSystem& s, cholmod_common& c, std::int64_t k, const Fill& fill,
                             const Take& take) {
  const std::int64_t neq = 2 * s.nnodes;
  cholmod_dense* B = cholmod_l_allocate_dense(neq, k, neq, CHOLMOD_REAL, &c);
  if (B == nullptr) return from_cholmod(c.status);
  fill(static_cast<double*>(B->x));
  cholmod_dense* X = nullptr;
  if (s.lu != nullptr) {
    X = cholmod_l_allocate_dense(neq, k, neq, CHOLMOD_REAL, &c);
    double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
    lu_control(control);
    for (std::int64_t j = 0; X != nullptr && j < k; ++j)
      if (umfpack_dl_solve(UMFPACK_A, static_cast<const Idx*>(s.A_full->p), static_cast<const Idx*>(s.A_full->i),
                           static_cast<const double*>(s.A_full->x), static_cast<double*>(X->x) + j * neq,
                           static_cast<const double*>(B->x) + j * neq, s.lu, control, info) < 0) {
        cholmod_l_free_dense(&X, &c);
        cholmod_l_free_dense(&B, &c);
        return SparseStatus::OutOfMemory;
      }
  } else {
    X = cholmod_l_solve(CHOLMOD_A, s.L, B, &c);
  }
  cholmod_l_free_dense(&B, &c);
  if (X == nullptr) return from_cholmod(c.status);
  take(static_cast<const double*>(X->x));
  cholmod_l_free_dense(&X, &c);
  return SparseStatus::Ok;
}

// The whole vectors of x, one after the other, in one pass over the factor
// with the common c: K^-1 x, or S^-1 x when scaled.
SparseStatus solve_vectors(const SparseSystem& s, cholmod_common& c, std::span<double> x, bool scaled) {
  const std::int64_t neq = 2 * s.nnodes;
  const std::int64_t vectors = static_cast<std::int64_t>(x.size()) / neq;
  // Entry k (permuted) of vector v, its place in x and its scale.
  auto each = [&](const auto& f) {
    for (std::int64_t v = 0; v < vectors; ++v)
      for (std::int64_t k = 0; k < neq; ++k) f(v * neq + k, v * neq + original_equation(s, k), scaled ? s.scale[k] : 1.0);
  };
  return solve_by_factor(
      s, c, vectors, [&](double* b) { each([&](std::int64_t at, std::int64_t eq, double sk) { b[at] = x[eq] / sk; }); },
      [&](const double* y) { each([&](std::int64_t at, std::int64_t eq, double sk) { x[eq] = y[at] / sk; }); });
}

// The scaled vectors' pass on a thread of its own, beside the plain ones'.
struct ScaledPass {
  const SparseSystem& s;
  std::span<double> x;
  bool ran = false;  // false: it could not have its BLAS threads, it is for the caller to run
  SparseStatus status = SparseStatus::Ok;
  double seconds = 0;
};

void solve_scaled(ScaledPass& pass) {
  const auto t0 = std::chrono::steady_clock::now();
  cholmod_common c{};
  if (!cholmod_l_start(&c)) {
    pass.status = SparseStatus::OutOfMemory;
    return;
  }
  c.print = 0;
  c.error_handler = quiet_error_handler;
  pass.status = solve_vectors(pass.s, c, pass.x, true);
  cholmod_l_finish(&c);
  pass.seconds = seconds_since(t0);
}

void* run_scaled_pass(void* p) {
  ScaledPass& pass = *static_cast<ScaledPass*>(p);
  pass.ran = true;
  if (pass.s.lu == nullptr && !pass.s.L->is_super) {
    solve_scaled(pass);  // the simplicial factor calls no BLAS
    return nullptr;
  }
  // Inside a parallel region the BLAS runs on its calling thread alone, and
  // so takes none of the threads of the pass beside it (two teams of
  // spinning BLAS threads made both passes several times slower on a busy
  // machine). The region's second thread only waits.
  if (!blas_threads_started(2)) {
    pass.ran = false;
    return nullptr;
  }
  GOMP_parallel(
      [](void* q) {
        if (omp_get_thread_num() == 0) solve_scaled(*static_cast<ScaledPass*>(q));
      },
      &pass, 2, 0);
  return nullptr;
}

}  // namespace

SparseSolve sparse_factorise(SparseSystem& s) {
  s.factored = false;
  if (SparseStatus st = wait_analysis(s); st != SparseStatus::Ok) return {st, 0, false};
  auto t0 = std::chrono::steady_clock::now();
  s.c.status = CHOLMOD_OK;
  const SparseSolve f = factorise(s);
  s.figures.seconds_numeric = seconds_since(t0);
  s.figures.indefinite = f.indefinite;
  s.factored = f.status == SparseStatus::Ok;
  return f;
}

SparseStatus sparse_solve_factored(SparseSystem& s, std::span<double> plain, std::span<double> scaled) {
  const std::size_t neq = static_cast<std::size_t>(2 * s.nnodes);
  if (!s.factored || plain.size() + scaled.size() == 0 || plain.size() % neq != 0 || scaled.size() % neq != 0)
    return SparseStatus::BadInput;
  auto t0 = std::chrono::steady_clock::now();
  ScaledPass pass{s, scaled};
  pthread_t t;
  const bool beside = !plain.empty() && !scaled.empty() && start_thread(t, run_scaled_pass, &pass);
  SparseStatus st = plain.empty() ? SparseStatus::Ok : solve_vectors(s, s.c, plain, false);
  s.figures.seconds_solve = seconds_since(t0);
  if (beside) ::pthread_join(t, nullptr);
  if (!pass.ran && !scaled.empty()) {
    const auto t1 = std::chrono::steady_clock::now();
    pass.status = solve_vectors(s, s.c, scaled, true);
    pass.seconds = seconds_since(t1);
  }
  s.figures.seconds_solve_scaled = pass.seconds;
  s.figures.seconds_solve_both = seconds_since(t0);
  return st != SparseStatus::Ok ? st : pass.status;
}

SparseSolve sparse_solve(SparseSystem& s, std::span<double> rhs, int nrhs) {
  if (nrhs < 1 || static_cast<std::int64_t>(rhs.size()) != 2 * s.nnodes * nrhs) return {SparseStatus::BadInput, 0, false};
  SparseSolve f = sparse_factorise(s);
  if (f.status != SparseStatus::Ok) return f;
  // All the right-hand sides at once: the factor is read once for them all.
  std::vector<double> x(rhs.begin(), rhs.end());
  if (SparseStatus st = sparse_solve_factored(s, x, {}); st != SparseStatus::Ok) return {st, 0, false};
  std::copy(x.begin(), x.end(), rhs.begin());
  return f;
}

double sparse_scaled_norm1(const SparseSystem& s) {
  const std::int64_t n = 2 * s.nnodes;
  const Idx* Ap = static_cast<const Idx*>(s.A->p);
  const Idx* Ai = static_cast<const Idx*>(s.A->i);
  const double* Ax = static_cast<const double*>(s.A->x);
  std::vector<double> sum(static_cast<std::size_t>(n), 0.0);
  for (std::int64_t k = 0; k < n; ++k) {
    const double sk = s.scale[k];
    for (std::int64_t p = Ap[k]; p < Ap[k + 1]; ++p) {
      const double v = std::fabs(Ax[p]) * sk * s.scale[Ai[p]];
      sum[k] += v;
      if (Ai[p] != k) sum[Ai[p]] += v;
    }
  }
  double norm = 0.0;
  for (double t : sum) norm = std::max(norm, t);
  return norm;
}

SparseStatus sparse_row(const SparseSystem& s, std::int64_t eq,
                        std::vector<std::pair<std::int64_t, double>>& out) {
  out.clear();
  if (eq < 1 || eq > 2 * s.nnodes) return SparseStatus::BadInput;
  const std::int64_t r = eq - 1;
  const std::int64_t v = r / 2;
  const std::int64_t kr = 2 * s.iperm[v] + r % 2;
  const double* Ax = static_cast<const double*>(s.A->x);
  try {
    out.reserve(2 * (s.adjp[v + 1] - s.adjp[v] + 1));
    auto add_node = [&](std::int64_t w) {
      for (int d = 0; d < 2; ++d) {
        const std::int64_t kc = 2 * s.iperm[w] + d;
        const double value = (kc == kr && s.assembly_closed) ? s.diag_assembled[kr]
                                                             : Ax[position_sym(s, kr, kc)];
        out.emplace_back(2 * w + d + 1, value);
      }
    };
    bool self_done = false;
    for (std::int64_t k = s.adjp[v]; k < s.adjp[v + 1]; ++k) {
      if (!self_done && s.adji[k] > v) {
        add_node(v);
        self_done = true;
      }
      add_node(s.adji[k]);
    }
    if (!self_done) add_node(v);
  } catch (const std::bad_alloc&) {
    out.clear();
    return SparseStatus::OutOfMemory;
  }
  return SparseStatus::Ok;
}

SparseStatus sparse_row_product(const SparseSystem& s, std::int64_t eq, std::span<const double> x,
                                bool with_additions, double& out) {
  out = 0.0;
  if (eq < 1 || eq > 2 * s.nnodes || static_cast<std::int64_t>(x.size()) != 2 * s.nnodes)
    return SparseStatus::BadInput;
  std::vector<std::pair<std::int64_t, double>> row;
  if (SparseStatus st = sparse_row(s, eq, row); st != SparseStatus::Ok) return st;
  const Idx* Ap = static_cast<const Idx*>(s.A->p);
  const double* Ax = static_cast<const double*>(s.A->x);
  const std::int64_t kr = 2 * s.iperm[(eq - 1) / 2] + (eq - 1) % 2;
  double sum = 0.0;
  for (const auto& [j, value] : row) {
    const double a = (with_additions && j == eq) ? Ax[Ap[kr]] : value;
    sum += a * x[j - 1];
  }
  out = sum;
  return SparseStatus::Ok;
}

const SparseFigures& sparse_figures(SparseSystem& s) {
  wait_analysis(s);
  return s.figures;
}

namespace {

SparseStatus create_raw(std::int64_t nnodes, std::span<const std::int64_t> eptr,
                        std::span<const std::int32_t> enodes, const SparseOptions& options, SparseSystem*& out) {
  SparseSystemPtr p;
  SparseStatus st = sparse_create(nnodes, eptr, enodes, options, p);
  out = p.release();
  return st;
}

void destroy_raw(SparseSystem* s) { delete s; }

const SparseApi API{create_raw,         destroy_raw,           sparse_add_element,  sparse_add_diagonal,
                    sparse_factorise,   sparse_solve_factored, sparse_scaled_norm1, sparse_row,
                    sparse_figures};

}  // namespace

}  // namespace planefe

extern "C" const planefe::SparseApi* planefe_sparse_api() { return &planefe::API; }

// Benchmark of the sparse global system on a square grid of four-node
// quadrilaterals (unit squares, plane stress, E = 1, nu = 0.3, 2 x 2 Gauss
// points), the left edge clamped by the penalty, a downward load on the right
// edge. Prints the time of each phase, the factor's size and the peak memory.
//
//   planefe_bench_sparse SIDE [--ordering metis|amd|auto] [--threads N] [--plain [N]] [--check]
//                             [--free] [--negative-spring] [--assembly-threads N] [--blas-threads N]
//
// SIDE is the number of nodes along an edge (316: 10^5 nodes, 1000: 10^6).
// --plain also times the library called the plain way (its default ordering of
// the whole matrix in the original numbering, N BLAS threads, 1 by default) on
// the same matrix. --blas-threads N factorises on N BLAS threads instead of the
// program's choice (the processors the process may use, at most 4); the
// OpenMP runtime's limit of threads is set to it, as the program sets it.
// --check prints the relative residual ||K x - f|| / ||f||. --free leaves out
// the supports (a singular system); --negative-spring adds a spring of -1 at
// the tip's y (an indefinite one). --assembly-threads N adds the elements
// from N threads, one row colour after the other.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <cholmod.h>

#include "platform/workers.hpp"
#include "solver/sparse_system.hpp"

extern "C" void openblas_set_num_threads(int num_threads);

namespace {

using planefe::SparseStatus;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double peak_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// KE of the unit square, nodes counter-clockwise from the lower left corner.
std::vector<double> unit_square_ke() {
  const double E = 1.0, nu = 0.3;
  const double c = E / (1.0 - nu * nu);
  const double D[3][3] = {{c, c * nu, 0.0}, {c * nu, c, 0.0}, {0.0, 0.0, c * (1.0 - nu) / 2.0}};
  const double xi_n[4] = {-1, 1, 1, -1}, eta_n[4] = {-1, -1, 1, 1};
  const double g = 1.0 / std::sqrt(3.0);
  std::vector<double> ke(64, 0.0);
  for (double xi : {-g, g}) {
    for (double eta : {-g, g}) {
      double B[3][8] = {};
      for (int i = 0; i < 4; ++i) {
        // Derivatives in x, y: the map x = (1 + xi) / 2 doubles them.
        const double dx = 2.0 * 0.25 * xi_n[i] * (1.0 + eta * eta_n[i]);
        const double dy = 2.0 * 0.25 * eta_n[i] * (1.0 + xi * xi_n[i]);
        B[0][2 * i] = dx;
        B[1][2 * i + 1] = dy;
        B[2][2 * i] = dy;
        B[2][2 * i + 1] = dx;
      }
      for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b) {
          double s = 0.0;
          for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q) s += B[p][a] * D[p][q] * B[q][b];
          ke[b * 8 + a] += s * 0.25;  // weight 1, det J = 1/4
        }
    }
  }
  return ke;
}

std::uint64_t hash_bits(const std::vector<double>& x) {
  std::uint64_t h = 1469598103934665603ull;
  for (double v : x) {
    std::uint64_t b;
    std::memcpy(&b, &v, 8);
    h = (h ^ b) * 1099511628211ull;
  }
  return h;
}

// The library's plain use: its default analysis of the upper triangle in the
// original numbering, then factorisation and solve.
void plain_call(const planefe::SparseSystem& s, std::int64_t neq, const std::vector<double>& penalty,
                const std::vector<double>& f, int threads) {
  std::vector<std::pair<std::int64_t, double>> row;
  std::vector<SuiteSparse_long> p(neq + 1, 0), i;
  std::vector<double> x;
  for (std::int64_t j = 1; j <= neq; ++j) {
    planefe::sparse_row(s, j, row);
    for (const auto& [r, v] : row)
      if (r <= j) {
        i.push_back(r - 1);
        x.push_back(r == j ? v + penalty[j - 1] : v);
      }
    p[j] = static_cast<SuiteSparse_long>(i.size());
  }
  cholmod_common c;
  cholmod_l_start(&c);
  cholmod_sparse A{};
  A.nrow = A.ncol = neq;
  A.nzmax = i.size();
  A.p = p.data();
  A.i = i.data();
  A.x = x.data();
  A.stype = 1;
  A.itype = CHOLMOD_LONG;
  A.xtype = CHOLMOD_REAL;
  A.dtype = CHOLMOD_DOUBLE;
  A.sorted = 1;
  A.packed = 1;
  openblas_set_num_threads(threads);
  auto t0 = Clock::now();
  cholmod_factor* L = cholmod_l_analyze(&A, &c);
  const double t_an = since(t0);
  t0 = Clock::now();
  cholmod_l_factorize(&A, L, &c);
  const double t_num = since(t0);
  cholmod_dense B{};
  B.nrow = neq;
  B.ncol = 1;
  B.nzmax = neq;
  B.d = neq;
  B.x = const_cast<double*>(f.data());
  B.xtype = CHOLMOD_REAL;
  B.dtype = CHOLMOD_DOUBLE;
  t0 = Clock::now();
  cholmod_dense* X = cholmod_l_solve(CHOLMOD_A, L, &B, &c);
  const double t_sol = since(t0);
  std::printf("plain: analyse %.3f s (ordering %d of the library's methods), numeric %.3f s, solve %.3f s, "
              "nnz(L) %.0f, flops %.3g, blas threads %d, status %d\n",
              t_an, c.selected, t_num, t_sol, c.lnz, c.fl, threads, c.status);
  cholmod_l_free_dense(&X, &c);
  cholmod_l_free_factor(&L, &c);
  cholmod_l_finish(&c);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: %s SIDE [--ordering metis|amd|auto] [--threads N] [--plain [N]] [--check] [--free]"
                 " [--negative-spring] [--assembly-threads N] [--blas-threads N]\n",
                 argv[0]);
    return 1;
  }
  const std::int64_t side = std::atoll(argv[1]);
  planefe::SparseOptions opt;
  opt.blas_threads = planefe::sparse_blas_threads(planefe::available_processors());
  bool plain = false, check = false, free = false, negative_spring = false;
  int plain_threads = 1;
  int assembly_threads = 1;
  for (int a = 2; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--ordering" && a + 1 < argc) {
      const std::string o = argv[++a];
      opt.ordering = o == "amd"    ? planefe::SparseOrdering::NodeAmd
                     : o == "auto" ? planefe::SparseOrdering::NodeAuto
                                   : planefe::SparseOrdering::NodeMetis;
    } else if (arg == "--threads" && a + 1 < argc) {
      opt.threads = std::atoi(argv[++a]);
    } else if (arg == "--plain") {
      plain = true;
      if (a + 1 < argc && argv[a + 1][0] != '-') plain_threads = std::atoi(argv[++a]);
    } else if (arg == "--check") {
      check = true;
    } else if (arg == "--assembly-threads" && a + 1 < argc) {
      assembly_threads = std::atoi(argv[++a]);
    } else if (arg == "--blas-threads" && a + 1 < argc) {
      opt.blas_threads = std::atoi(argv[++a]);
    } else if (arg == "--free") {
      free = true;
    } else if (arg == "--negative-spring") {
      negative_spring = true;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
      return 1;
    }
  }
  if (side < 2) return 1;
  // The OpenMP runtime takes its limit of threads from the environment when
  // it starts, which here is before main: the process is run again with the
  // limit that the program sets before it loads the library (the BLAS's
  // count), which also holds for the plain call.
  const std::string limit = std::to_string(opt.blas_threads);
  const char* now = std::getenv("OMP_THREAD_LIMIT");
  if (now == nullptr || limit != now) {
    ::setenv("OMP_THREAD_LIMIT", limit.c_str(), 1);
    ::execv("/proc/self/exe", argv);
    std::perror("execv");
    return 1;
  }
  const std::int64_t nnodes = side * side, m = side - 1;
  const std::int64_t neq = 2 * nnodes;
  std::vector<std::int64_t> eptr(m * m + 1);
  std::vector<std::int32_t> enodes(4 * m * m);
  for (std::int64_t j = 0; j < m; ++j)
    for (std::int64_t i = 0; i < m; ++i) {
      const std::int64_t e = j * m + i;
      const std::int32_t n0 = static_cast<std::int32_t>(j * side + i + 1);
      const std::int32_t nodes[4] = {n0, n0 + 1, n0 + 1 + static_cast<std::int32_t>(side),
                                     n0 + static_cast<std::int32_t>(side)};
      for (int k = 0; k < 4; ++k) enodes[4 * e + k] = nodes[k];
      eptr[e + 1] = 4 * (e + 1);
    }
  const std::vector<double> ke = unit_square_ke();
  std::printf("grid %lld x %lld nodes: %lld nodes, %lld elements, %lld equations, threads %d\n",
              static_cast<long long>(side), static_cast<long long>(side), static_cast<long long>(nnodes),
              static_cast<long long>(m * m), static_cast<long long>(neq), opt.threads);

  auto t0 = Clock::now();
  planefe::SparseSystemPtr sys;
  const SparseStatus st = planefe::sparse_create(nnodes, eptr, enodes, opt, sys);
  const double t_create = since(t0);
  if (st != SparseStatus::Ok) {
    std::printf("create failed: status %d\n", static_cast<int>(st));
    return 1;
  }
  t0 = Clock::now();
  if (assembly_threads <= 1) {
    for (std::int64_t e = 1; e <= m * m; ++e) planefe::sparse_add_element(*sys, e, ke);
  } else {
    // Rows of elements of one parity share no node: each colour's rows are
    // split among the threads, the even rows before the odd ones.
    for (std::int64_t parity = 0; parity < 2; ++parity) {
      std::vector<std::thread> pool;
      for (int t = 0; t < assembly_threads; ++t)
        pool.emplace_back([&, t] {
          for (std::int64_t j = parity + 2 * t; j < m; j += 2 * assembly_threads)
            for (std::int64_t i = 0; i < m; ++i) planefe::sparse_add_element(*sys, j * m + i + 1, ke);
        });
      for (std::thread& th : pool) th.join();
    }
  }
  const double t_assembly = since(t0);

  std::vector<double> f(neq, 0.0), penalty(neq, 0.0);
  t0 = Clock::now();
  for (std::int64_t j = 0; j < side; ++j) {
    const std::int64_t left = j * side + 1, right = j * side + side;
    for (std::int64_t eq : {2 * left - 1, 2 * left}) {
      if (free) break;
      planefe::sparse_add_diagonal(*sys, eq, 1.0e18);
      penalty[eq - 1] = 1.0e18;
    }
    f[2 * right - 1] = -1.0 / static_cast<double>(side);
  }
  if (negative_spring) {
    // Stiffer than the tip is in bending: the matrix turns indefinite.
    planefe::sparse_add_diagonal(*sys, neq, -1.0);
    penalty[neq - 1] = -1.0;
  }
  const double t_supports = since(t0);
  std::vector<double> x = f;
  t0 = Clock::now();
  const planefe::SparseSolve sol = planefe::sparse_solve(*sys, x);
  const double t_solve_all = since(t0);
  const planefe::SparseFigures& fig = planefe::sparse_figures(*sys);
  std::printf("pattern %.3f s, ordering %.3f s, symbolic %.3f s (waited for %.3f s; create %.3f s), assembly %.3f s, "
              "supports %.3f s\n",
              fig.seconds_pattern, fig.seconds_ordering, fig.seconds_symbolic, fig.seconds_symbolic_wait, t_create, t_assembly, t_supports);
  std::printf("numeric %.3f s, solve %.3f s (both %.3f s), status %d%s, blas threads %d\n", fig.seconds_numeric,
              fig.seconds_solve, t_solve_all, static_cast<int>(sol.status), sol.indefinite ? " (LU fallback)" : "",
              fig.blas_threads);
  if (sol.status == SparseStatus::Singular)
    std::printf("no pivot at equation %lld\n", static_cast<long long>(sol.equation));
  else
    std::printf("weakest pivot %.3g of its row's largest entry, at equation %lld\n", sol.weakest_ratio,
                static_cast<long long>(sol.weakest));
  std::printf("nnz(K lower) %lld, nnz(L) %lld, flops %.3g, solution bits %016llx\n",
              static_cast<long long>(fig.nnz_matrix), static_cast<long long>(fig.nnz_factor), fig.flops,
              static_cast<unsigned long long>(hash_bits(x)));
  std::printf("total %.3f s, peak memory %.0f MB\n", t_create + t_assembly + t_supports + t_solve_all, peak_mb());
  std::printf("tip displacement %.12e\n", x[2 * nnodes - 1]);

  if (check) {
    double r2 = 0.0, f2 = 0.0;
    for (std::int64_t eq = 1; eq <= neq; ++eq) {
      double kx = 0.0;
      planefe::sparse_row_product(*sys, eq, x, true, kx);
      r2 += (kx - f[eq - 1]) * (kx - f[eq - 1]);
      f2 += f[eq - 1] * f[eq - 1];
    }
    std::printf("residual ||Kx-f||/||f|| = %.3e\n", std::sqrt(r2 / f2));
  }
  if (plain) plain_call(*sys, neq, penalty, f, plain_threads);
  return 0;
}

// The sparse global system against a dense reference, and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "solver/sparse_system.hpp"

#include <SuiteSparse_config.h>

// The LU's analysis keeps a work area when one of its allocations fails (the
// test of failing allocations below): the library's leak, not reported here.
// The libraries keep no frame pointers: only the slow unwinding finds the frame.
extern "C" const char* __lsan_default_suppressions() { return "leak:umf_l_cholmod\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace planefe {
namespace {

constexpr double kPenalty = 1.0e18;

struct Mesh {
  std::int64_t nnodes = 0;
  std::vector<std::int64_t> eptr{0};
  std::vector<std::int32_t> enodes;
  std::vector<std::vector<double>> ke;  // one per element, column by column
  void add(std::vector<std::int32_t> nodes, std::vector<double> k) {
    enodes.insert(enodes.end(), nodes.begin(), nodes.end());
    eptr.push_back(static_cast<std::int64_t>(enodes.size()));
    ke.push_back(std::move(k));
  }
};

// Plane-stress stiffness of an axis-parallel w x h rectangle, E = 1, nu = 0.3,
// 2 x 2 Gauss points; nodes counter-clockwise from the lower left corner.
std::vector<double> rectangle_ke(double w, double h) {
  const double nu = 0.3, c = 1.0 / (1.0 - nu * nu);
  const double D[3][3] = {{c, c * nu, 0}, {c * nu, c, 0}, {0, 0, c * (1 - nu) / 2}};
  const double xn[4] = {-1, 1, 1, -1}, yn[4] = {-1, -1, 1, 1};
  const double g = 1.0 / std::sqrt(3.0);
  std::vector<double> ke(64, 0.0);
  for (double xi : {-g, g})
    for (double eta : {-g, g}) {
      double B[3][8] = {};
      for (int i = 0; i < 4; ++i) {
        const double dx = 0.25 * xn[i] * (1 + eta * yn[i]) * 2 / w;
        const double dy = 0.25 * yn[i] * (1 + xi * xn[i]) * 2 / h;
        B[0][2 * i] = dx;
        B[1][2 * i + 1] = dy;
        B[2][2 * i] = dy;
        B[2][2 * i + 1] = dx;
      }
      for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b) {
          double s = 0;
          for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q) s += B[p][a] * D[p][q] * B[q][b];
          ke[b * 8 + a] += s * w * h / 4;
        }
    }
  return ke;
}

// nx x ny rectangles of the same size, nodes row by row from 1; `first` is
// the number of the first node.
void add_grid(Mesh& m, int nx, int ny, std::int32_t first, double w = 1, double h = 1) {
  const std::vector<double> ke = rectangle_ke(w, h);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const std::int32_t n0 = first + j * (nx + 1) + i;
      m.add({n0, n0 + 1, n0 + nx + 2, n0 + nx + 1}, ke);
    }
  m.nnodes = std::max<std::int64_t>(m.nnodes, first - 1 + (nx + 1) * (ny + 1));
}

// A symmetric positive definite element matrix of k nodes with random entries.
std::vector<double> random_spd(int k, std::mt19937_64& gen) {
  const int n = 2 * k;
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> m(n * n), ke(n * n, 0.0);
  for (double& v : m) v = u(gen);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = i == j ? n : 0.0;
      for (int p = 0; p < n; ++p) s += m[p * n + i] * m[p * n + j];
      ke[j * n + i] = ke[i * n + j] = s;
    }
  return ke;
}

struct Dense {
  std::int64_t n;
  std::vector<double> a;  // column by column
  double& operator()(std::int64_t i, std::int64_t j) { return a[j * n + i]; }
};

// Every KE entry at its place, element by element.
Dense dense_assembly(const Mesh& m) {
  Dense K{2 * m.nnodes, std::vector<double>(4 * m.nnodes * m.nnodes, 0.0)};
  for (std::size_t e = 0; e + 1 < m.eptr.size(); ++e) {
    const int k = static_cast<int>(m.eptr[e + 1] - m.eptr[e]);
    for (int j = 0; j < 2 * k; ++j)
      for (int i = 0; i < 2 * k; ++i) {
        const std::int64_t gi = 2 * (m.enodes[m.eptr[e] + i / 2] - 1) + i % 2;
        const std::int64_t gj = 2 * (m.enodes[m.eptr[e] + j / 2] - 1) + j % 2;
        K(gi, gj) += m.ke[e][j * 2 * k + i];
      }
  }
  return K;
}

// Gaussian elimination with partial pivoting.
std::vector<double> dense_solve(Dense K, std::vector<double> f) {
  const std::int64_t n = K.n;
  for (std::int64_t c = 0; c < n; ++c) {
    std::int64_t p = c;
    for (std::int64_t r = c + 1; r < n; ++r)
      if (std::fabs(K(r, c)) > std::fabs(K(p, c))) p = r;
    for (std::int64_t j = 0; j < n; ++j) std::swap(K(c, j), K(p, j));
    std::swap(f[c], f[p]);
    for (std::int64_t r = c + 1; r < n; ++r) {
      const double l = K(r, c) / K(c, c);
      for (std::int64_t j = c; j < n; ++j) K(r, j) -= l * K(c, j);
      f[r] -= l * f[c];
    }
  }
  for (std::int64_t c = n - 1; c >= 0; --c) {
    for (std::int64_t j = c + 1; j < n; ++j) f[c] -= K(c, j) * f[j];
    f[c] /= K(c, c);
  }
  return f;
}

SparseSystemPtr assembled(const Mesh& m, int threads = 1, SparseOrdering ordering = SparseOrdering::NodeAmd) {
  SparseSystemPtr s;
  SparseOptions opt;
  opt.threads = threads;
  opt.ordering = ordering;
  EXPECT_EQ(sparse_create(m.nnodes, m.eptr, m.enodes, opt, s), SparseStatus::Ok);
  if (!s) return s;
  for (std::size_t e = 0; e < m.ke.size(); ++e)
    EXPECT_EQ(sparse_add_element(*s, static_cast<std::int64_t>(e + 1), m.ke[e]), SparseStatus::Ok);
  return s;
}

double max_abs(const std::vector<double>& v) {
  double r = 0;
  for (double x : v) r = std::max(r, std::fabs(x));
  return r;
}

// Elements of every size, one naming a node twice, a node of no element with
// a spring, penalties with and without a prescribed value: the solution and
// the rows agree with the dense reference.
void agrees_with_dense(SparseOrdering ordering) {
  std::mt19937_64 gen(7);
  Mesh m;
  m.nnodes = 30;
  const std::vector<std::vector<std::int32_t>> elements = {
      {1, 2, 3}, {2, 4, 5, 3}, {5, 6, 7, 8, 9, 10}, {10, 11, 12, 13, 14, 15, 16, 17},
      {17, 18, 19, 20, 21, 22, 23, 24, 25}, {25, 26, 27, 26}, {27, 28, 29, 1}, {4, 9, 14, 19}};
  for (const auto& nodes : elements) m.add(nodes, random_spd(static_cast<int>(nodes.size()), gen));
  SparseSystemPtr s = assembled(m, 1, ordering);
  ASSERT_TRUE(s);
  Dense K = dense_assembly(m);

  std::vector<std::pair<std::int64_t, double>> row;
  for (std::int64_t eq = 1; eq <= K.n; ++eq) {
    ASSERT_EQ(sparse_row(*s, eq, row), SparseStatus::Ok);
    std::vector<double> full(K.n, 0.0);
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k > 0) {
        EXPECT_LT(row[k - 1].first, row[k].first);
      }
      full[row[k].first - 1] = row[k].second;
    }
    // The entry above the diagonal of a node named twice sums the same terms
    // in another order: equal to rounding.
    for (std::int64_t j = 0; j < K.n; ++j)
      EXPECT_DOUBLE_EQ(full[j], K(eq - 1, j)) << "row " << eq << " column " << j + 1;
  }

  std::vector<double> f(K.n);
  std::uniform_real_distribution<double> u(-1, 1);
  for (double& v : f) v = u(gen);
  // Node 30 belongs to no element: a spring holds it. Node 1 is fixed, node 12
  // has a prescribed x displacement of 0.01.
  const std::vector<std::pair<std::int64_t, double>> diagonal = {
      {59, 2.5}, {60, 3.5}, {1, kPenalty}, {2, kPenalty}, {23, kPenalty}};
  const Dense assembled_K = K;
  for (const auto& [eq, v] : diagonal) {
    ASSERT_EQ(sparse_add_diagonal(*s, eq, v), SparseStatus::Ok);
    K(eq - 1, eq - 1) += v;
  }
  f[22] += 0.01 * kPenalty;
  const std::vector<double> ref = dense_solve(K, f);
  std::vector<double> x = f;
  const SparseSolve r = sparse_solve(*s, x);
  ASSERT_EQ(r.status, SparseStatus::Ok);
  EXPECT_FALSE(r.indefinite);
  for (std::int64_t i = 0; i < K.n; ++i) EXPECT_NEAR(x[i], ref[i], 1e-10 * max_abs(ref)) << "equation " << i + 1;

  // The condition estimate's scaled matrix S = R^-1/2 K R^-1/2, R the largest
  // magnitude of each row: its 1-norm, and solutions with it by the factor.
  std::vector<double> scale(K.n);
  for (std::int64_t i = 0; i < K.n; ++i) {
    double big = 0;
    for (std::int64_t j = 0; j < K.n; ++j) big = std::max(big, std::fabs(K(i, j)));
    scale[i] = 1 / std::sqrt(big);
  }
  Dense S = K;
  double norm = 0;
  for (std::int64_t j = 0; j < K.n; ++j) {
    double column = 0;
    for (std::int64_t i = 0; i < K.n; ++i) column += std::fabs(S(i, j) *= scale[i] * scale[j]);
    norm = std::max(norm, column);
  }
  EXPECT_NEAR(sparse_scaled_norm1(*s), norm, 1e-14 * norm);
  // K^-1 f and S^-1 f in two passes at once.
  std::vector<double> y = f, z = f;
  ASSERT_EQ(sparse_solve_factored(*s, y, z), SparseStatus::Ok);
  const std::vector<double> scaled_ref = dense_solve(S, f);
  for (std::int64_t i = 0; i < K.n; ++i) {
    EXPECT_NEAR(y[i], ref[i], 1e-10 * max_abs(ref)) << "equation " << i + 1;
    EXPECT_NEAR(z[i], scaled_ref[i], 1e-10 * max_abs(scaled_ref)) << "equation " << i + 1;
  }

  // The rows stay those of the elements; with the additions they give the residual.
  ASSERT_EQ(sparse_row(*s, 23, row), SparseStatus::Ok);
  for (const auto& [j, v] : row) EXPECT_DOUBLE_EQ(v, assembled_K.a[(j - 1) * K.n + 22]) << "column " << j;
  for (std::int64_t eq = 1; eq <= K.n; ++eq) {
    double kx = 0;
    ASSERT_EQ(sparse_row_product(*s, eq, x, true, kx), SparseStatus::Ok);
    EXPECT_NEAR(kx, f[eq - 1], 1e-8 * std::max(1.0, std::fabs(f[eq - 1]))) << "equation " << eq;
  }
}

TEST(SparseSystem, AgreesWithDenseReference) {
  for (SparseOrdering ordering : {SparseOrdering::NodeAmd, SparseOrdering::NodeMetis, SparseOrdering::NodeAuto}) {
    SCOPED_TRACE(static_cast<int>(ordering));
    agrees_with_dense(ordering);
  }
}

// A row of zeros is singular before the factorisation, which names its
// equation; a mechanism's pivots are rounding noise, which the factorisation
// takes: the condition estimate's solutions then leave no digit.
TEST(SparseSystem, ZeroRowsAndMechanisms) {
  struct Case {
    const char* what;
    int unused_node;  // a node of no element (0: none)
    bool hinge;       // a second square hangs on a single node
    bool supported;   // the left edge fixed
  };
  const Case cases[] = {{"a node of no element", 13, false, true},
                        {"a hinge", 0, true, true},
                        {"no support", 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh m;
    add_grid(m, 3, 2, 1);  // nodes 1..12, the left edge (1, 5, 9) fixed below
    if (c.hinge) {
      // Nodes 12 (shared), 13, 14, 15: free to turn about node 12.
      m.add({12, 13, 14, 15}, rectangle_ke(1, 1));
      m.nnodes = 15;
    }
    if (c.unused_node > 0) m.nnodes = c.unused_node;
    SparseSystemPtr s = assembled(m);
    ASSERT_TRUE(s);
    for (std::int64_t n : {1, 5, 9}) {
      for (std::int64_t eq : {2 * n - 1, 2 * n}) {
        if (c.supported) {
          ASSERT_EQ(sparse_add_diagonal(*s, eq, kPenalty), SparseStatus::Ok);
        }
      }
    }
    std::vector<double> x(2 * m.nnodes, 1.0);
    const std::vector<double> before = x;
    const SparseSolve r = sparse_solve(*s, x);
    if (c.unused_node) {
      ASSERT_EQ(r.status, SparseStatus::Singular);
      EXPECT_EQ(r.equation, 25);
      EXPECT_EQ(x, before);
      EXPECT_EQ(sparse_solve_factored(*s, {}, x), SparseStatus::BadInput);
      continue;
    }
    // The LU fallback may meet an exact zero instead: then it names the equation.
    if (r.status == SparseStatus::Singular) {
      EXPECT_GE(r.equation, 1);
      EXPECT_LE(r.equation, 2 * m.nnodes);
      continue;
    }
    ASSERT_EQ(r.status, SparseStatus::Ok);
    EXPECT_LT(r.weakest_ratio, 1e-12);
    if (c.hinge) {  // the turn is held by no support
      EXPECT_GE(r.weakest, 2 * 12 - 1);
      EXPECT_LE(r.weakest, 2 * 15);
    }
    double inverse = 0;
    for (std::int64_t k = 0; k < 2 * m.nnodes; ++k) {
      std::vector<double> e(2 * m.nnodes, 0.0);
      e[k] = 1;
      ASSERT_EQ(sparse_solve_factored(*s, {}, e), SparseStatus::Ok);
      double column = 0;
      for (double v : e) column += std::fabs(v);
      inverse = std::max(inverse, column);
    }
    EXPECT_GT(sparse_scaled_norm1(*s) * inverse, 1e15);
  }
}

// A 6 x 3 grid held at its left edge, with its dense reference: clockwise
// (every element's stiffness negated) or with a negative spring at the free
// corner's y, either indefinite.
struct HeldGrid {
  SparseSystemPtr s;
  Dense K;
};
HeldGrid held_grid(bool clockwise, bool negative_spring) {
  Mesh m;
  add_grid(m, 6, 3, 1);
  if (clockwise)
    for (auto& k : m.ke)
      for (double& v : k) v = -v;
  HeldGrid g{assembled(m), dense_assembly(m)};
  EXPECT_TRUE(g.s);
  if (!g.s) return g;
  std::vector<std::pair<std::int64_t, double>> diagonal;
  for (std::int64_t n : {1, 8, 15, 22}) {
    diagonal.emplace_back(2 * n - 1, kPenalty);
    diagonal.emplace_back(2 * n, kPenalty);
  }
  if (negative_spring) diagonal.emplace_back(2 * 28, -5.0);
  for (const auto& [eq, v] : diagonal) {
    EXPECT_EQ(sparse_add_diagonal(*g.s, eq, v), SparseStatus::Ok);
    g.K(eq - 1, eq - 1) += v;
  }
  return g;
}

// A negative spring and clockwise elements make the matrix indefinite: the
// fallback solves it, in agreement with the dense reference.
TEST(SparseSystem, IndefiniteSolvedByTheFallback) {
  for (bool clockwise : {false, true}) {
    SCOPED_TRACE(clockwise ? "clockwise elements" : "negative spring");
    HeldGrid g = held_grid(clockwise, !clockwise);
    ASSERT_TRUE(g.s);
    SparseSystemPtr& s = g.s;
    Dense& K = g.K;
    std::vector<double> f(K.n, 0.0);
    f[2 * 28 - 1] = -1.0;
    const std::vector<double> ref = dense_solve(K, f);
    std::vector<double> x = f;
    const SparseSolve r = sparse_solve(*s, x);
    ASSERT_EQ(r.status, SparseStatus::Ok);
    EXPECT_TRUE(r.indefinite);
    for (std::int64_t i = 0; i < K.n; ++i) EXPECT_NEAR(x[i], ref[i], 1e-10 * max_abs(ref)) << "equation " << i + 1;
  }
}

// Several right-hand sides solved with one factorisation, by the Cholesky
// factor and by the fallback: each agrees with the dense reference.
TEST(SparseSystem, SeveralRightHandSides) {
  for (bool indefinite : {false, true}) {
    SCOPED_TRACE(indefinite ? "negative spring" : "positive definite");
    HeldGrid g = held_grid(false, indefinite);
    ASSERT_TRUE(g.s);
    SparseSystemPtr& s = g.s;
    Dense& K = g.K;
    const int nrhs = 3;
    std::vector<double> f(static_cast<std::size_t>(K.n) * nrhs, 0.0);
    f[2 * 28 - 1] = -1.0;                // a load at the free corner
    f[K.n + 2 * 20 - 2] = 2.0;           // another at a node inside
    f[2 * K.n + 2 * 8 - 2] = 0.01 * kPenalty;  // a prescribed value
    std::vector<double> x = f;
    const SparseSolve r = sparse_solve(*s, x, nrhs);
    ASSERT_EQ(r.status, SparseStatus::Ok);
    EXPECT_EQ(r.indefinite, indefinite);
    for (int c = 0; c < nrhs; ++c) {
      const std::vector<double> ref =
          dense_solve(K, std::vector<double>(f.begin() + c * K.n, f.begin() + (c + 1) * K.n));
      for (std::int64_t i = 0; i < K.n; ++i)
        EXPECT_NEAR(x[c * K.n + i], ref[i], 1e-10 * max_abs(ref)) << "case " << c << ", equation " << i + 1;
    }
  }
}

// A value that is not finite reaches no displacement: its equation has no pivot.
TEST(SparseSystem, NotFiniteHasNoPivot) {
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SCOPED_TRACE(bad);
    Mesh m;
    add_grid(m, 3, 2, 1);
    m.ke[4][5 * 8 + 1] = m.ke[4][1 * 8 + 5] = bad;  // element 5: y of nodes 6 and 11
    SparseSystemPtr s = assembled(m);
    ASSERT_TRUE(s);
    for (std::int64_t n : {1, 5, 9}) {
      ASSERT_EQ(sparse_add_diagonal(*s, 2 * n - 1, kPenalty), SparseStatus::Ok);
      ASSERT_EQ(sparse_add_diagonal(*s, 2 * n, kPenalty), SparseStatus::Ok);
    }
    std::vector<double> x(2 * m.nnodes, 1.0);
    const SparseSolve r = sparse_solve(*s, x);
    EXPECT_EQ(r.status, SparseStatus::Singular);
    EXPECT_TRUE(r.equation == 12 || r.equation == 22) << r.equation;
  }
}

TEST(SparseSystem, RefusesBadInput) {
  SparseOptions opt;
  SparseSystemPtr s;
  struct Case {
    const char* what;
    std::int64_t nnodes;
    std::vector<std::int64_t> eptr;
    std::vector<std::int32_t> enodes;
  };
  const Case cases[] = {
      {"no node", 0, {0}, {}},
      {"offsets not from 0", 4, {1, 4}, {1, 2, 3, 4}},
      {"offsets past the nodes", 4, {0, 5}, {1, 2, 3, 4}},
      {"offsets decreasing", 4, {0, 4, 3}, {1, 2, 3, 4}},
      {"five nodes", 5, {0, 5}, {1, 2, 3, 4, 5}},
      {"node 0", 4, {0, 4}, {0, 2, 3, 4}},
      {"node beyond the count", 4, {0, 4}, {1, 2, 3, 5}},
      {"no offsets", 4, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sparse_create(c.nnodes, c.eptr, c.enodes, opt, s), SparseStatus::BadInput) << c.what;
    EXPECT_FALSE(s) << c.what;
  }
  opt.threads = 0;
  EXPECT_EQ(sparse_create(4, std::vector<std::int64_t>{0, 4}, std::vector<std::int32_t>{1, 2, 3, 4}, opt, s),
            SparseStatus::BadInput);

  Mesh m;
  add_grid(m, 1, 1, 1);
  s = assembled(m);
  ASSERT_TRUE(s);
  const std::vector<double> small(63, 1.0);
  EXPECT_EQ(sparse_add_element(*s, 1, small), SparseStatus::BadInput);
  EXPECT_EQ(sparse_add_element(*s, 0, m.ke[0]), SparseStatus::BadInput);
  EXPECT_EQ(sparse_add_element(*s, 2, m.ke[0]), SparseStatus::BadInput);
  EXPECT_EQ(sparse_add_diagonal(*s, 0, 1.0), SparseStatus::BadInput);
  EXPECT_EQ(sparse_add_diagonal(*s, 9, 1.0), SparseStatus::BadInput);
  std::vector<std::pair<std::int64_t, double>> row;
  EXPECT_EQ(sparse_row(*s, 9, row), SparseStatus::BadInput);
  std::vector<double> x(8, 0.0), short_x(7, 0.0);
  double kx = 0;
  EXPECT_EQ(sparse_row_product(*s, 0, x, false, kx), SparseStatus::BadInput);
  EXPECT_EQ(sparse_row_product(*s, 1, short_x, false, kx), SparseStatus::BadInput);
  EXPECT_EQ(sparse_solve(*s, short_x).status, SparseStatus::BadInput);
  // The diagonal additions close the element assembly.
  EXPECT_EQ(sparse_add_diagonal(*s, 1, 1.0), SparseStatus::Ok);
  EXPECT_EQ(sparse_add_element(*s, 1, m.ke[0]), SparseStatus::BadInput);
}

// The library's allocations fail one after the other, each in its own run:
// every step that meets it reports OutOfMemory, none crashes or prints.
int allocations_left = 0;
void* failing_malloc(std::size_t n) { return allocations_left-- > 0 ? std::malloc(n) : nullptr; }
void* failing_calloc(std::size_t n, std::size_t size) { return allocations_left-- > 0 ? std::calloc(n, size) : nullptr; }
void* failing_realloc(void* p, std::size_t n) { return allocations_left-- > 0 ? std::realloc(p, n) : nullptr; }

TEST(SparseSystem, OutOfMemoryIsAStatus) {
  Mesh m;
  add_grid(m, 8, 8, 1);
  const auto saved = SuiteSparse_config;
  SuiteSparse_config.malloc_func = failing_malloc;
  SuiteSparse_config.calloc_func = failing_calloc;
  SuiteSparse_config.realloc_func = failing_realloc;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Definite, then indefinite through a negative diagonal: the LU fallback too.
  for (double last : {1.0, -50.0}) {
    int create_failures = 0, solve_failures = 0;
    bool solved = false;
    for (int budget = 0; budget < 10000 && !solved; ++budget) {
      allocations_left = budget;
      SparseSystemPtr s;
      const SparseStatus st = sparse_create(m.nnodes, m.eptr, m.enodes, SparseOptions{}, s);
      if (st != SparseStatus::Ok) {
        EXPECT_EQ(st, SparseStatus::OutOfMemory) << budget;
        ++create_failures;
        continue;
      }
      for (std::size_t e = 0; e < m.ke.size(); ++e) sparse_add_element(*s, static_cast<std::int64_t>(e + 1), m.ke[e]);
      for (std::int64_t eq = 1; eq <= 2 * m.nnodes; ++eq) sparse_add_diagonal(*s, eq, eq == 2 * m.nnodes ? last : 1.0);
      std::vector<double> x(2 * m.nnodes, 1.0);
      const SparseSolve r = sparse_solve(*s, x);
      solved = r.status == SparseStatus::Ok;
      if (solved) {
        EXPECT_EQ(r.indefinite, last < 0);
      } else {
        EXPECT_EQ(r.status, SparseStatus::OutOfMemory) << budget;
        ++solve_failures;
      }
    }
    EXPECT_TRUE(solved);
    EXPECT_GT(create_failures, 0);
    EXPECT_GT(solve_failures, 0);
  }
  SuiteSparse_config = saved;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The displacements' pass and the condition estimate's, solved at once on
// two threads, give the bits of each solved by itself: on the supernodal
// factor, whose passes call the BLAS, and on the LU fallback.
TEST(SparseSystem, PassesAtOnceGiveTheBitsOfEachAlone) {
  for (bool indefinite : {false, true}) {
    SCOPED_TRACE(indefinite ? "LU fallback" : "supernodal");
    Mesh m;
    const int side = 40;
    add_grid(m, side, side, 1);
    SparseSystemPtr s = assembled(m);
    ASSERT_TRUE(s);
    for (std::int64_t j = 0; j <= side; ++j) {
      const std::int64_t n = j * (side + 1) + 1;
      ASSERT_EQ(sparse_add_diagonal(*s, 2 * n - 1, kPenalty), SparseStatus::Ok);
      ASSERT_EQ(sparse_add_diagonal(*s, 2 * n, kPenalty), SparseStatus::Ok);
    }
    if (indefinite) {
      ASSERT_EQ(sparse_add_diagonal(*s, 2 * m.nnodes, -1e3), SparseStatus::Ok);
    }
    const SparseSolve r = sparse_factorise(*s);
    ASSERT_EQ(r.status, SparseStatus::Ok);
    ASSERT_EQ(r.indefinite, indefinite);
    const std::size_t neq = static_cast<std::size_t>(2 * m.nnodes);
    std::vector<double> plain(neq, 0.0), scaled(3 * neq);
    for (std::int64_t j = 0; j <= side; ++j) plain[2 * (j * (side + 1) + side + 1) - 1] = -1.0;
    for (std::size_t k = 0; k < scaled.size(); ++k) scaled[k] = std::sin(0.37 * static_cast<double>(k));
    const std::vector<double> loads = plain;
    std::vector<double> plain_alone = plain, scaled_alone = scaled;
    ASSERT_EQ(sparse_solve_factored(*s, plain_alone, {}), SparseStatus::Ok);
    ASSERT_EQ(sparse_solve_factored(*s, {}, scaled_alone), SparseStatus::Ok);
    ASSERT_EQ(sparse_solve_factored(*s, plain, scaled), SparseStatus::Ok);
    EXPECT_NE(plain, loads);
    EXPECT_EQ(std::memcmp(plain.data(), plain_alone.data(), neq * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(scaled.data(), scaled_alone.data(), scaled.size() * sizeof(double)), 0);
  }
}

// The same model on 1, 2 and 4 threads: the same bits.
TEST(SparseSystem, ThreadCountChangesNoBit) {
#ifdef PLANEFE_SANITIZED
  const int side = 60;
#else
  const int side = 150;
#endif
  std::vector<double> first;
  for (int threads : {1, 2, 4}) {
    Mesh m;
    add_grid(m, side, side, 1);
    SparseSystemPtr s = assembled(m, threads);
    ASSERT_TRUE(s);
    for (std::int64_t j = 0; j <= side; ++j) {
      const std::int64_t n = j * (side + 1) + 1;
      ASSERT_EQ(sparse_add_diagonal(*s, 2 * n - 1, kPenalty), SparseStatus::Ok);
      ASSERT_EQ(sparse_add_diagonal(*s, 2 * n, kPenalty), SparseStatus::Ok);
    }
    std::vector<double> x(2 * m.nnodes, 0.0);
    for (std::int64_t j = 0; j <= side; ++j) x[2 * (j * (side + 1) + side + 1) - 1] = -1.0;
    ASSERT_EQ(sparse_solve(*s, x).status, SparseStatus::Ok);
    if (first.empty()) {
      first = x;
    } else {  // compared bit for bit
      EXPECT_EQ(std::memcmp(x.data(), first.data(), x.size() * sizeof(double)), 0) << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace planefe

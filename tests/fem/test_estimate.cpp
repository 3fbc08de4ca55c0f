// The recovery-based error estimate: the patch recovery on small patches
// (fields of its basis reproduced at every node, the jump at a material
// interface kept), no error for exact solutions, the effectivity index
// against problems whose exact stresses are known (Kirsch's plate with a
// hole, Lame's cylinder in axisymmetry), and the same bits whatever the
// thread count.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "fem/element_kinds.hpp"
#include "fem/estimate.hpp"
#include "fem/gauss.hpp"
#include "fem/materials.hpp"
#include "platform/fpe.hpp"
#include "platform/workers.hpp"
#include "support/process.hpp"
#include "support/store.hpp"

using namespace planefe;

namespace {

const double PI = std::acos(-1.0);

bool quadratic(int kind) { return element_kind(kind)->mid_side_nodes(); }
using Map = std::function<std::array<double, 2>(double, double)>;
using Stress = std::function<std::array<double, 3>(double, double)>;  // sx, sy, txy at (x, y)

// The grid points of the block along one side, in order: those with nodes.
std::vector<int> side(const support::Block& b, bool along_i, int fixed) {
    std::vector<int> nodes;
    int n = along_i ? 2 * b.nx : 2 * b.ny;
    for (int k = 0; k <= n; ++k) {
        int id = along_i ? b.node(k, fixed) : b.node(fixed, k);
        if (id) nodes.push_back(id);
    }
    return nodes;
}

// The consistent nodal forces of a traction t(x, y) along the boundary
// nodes (edges of 2 nodes, or of 3 when quadratic), times 2 pi r in
// axisymmetry: each edge integrated with 6 Gauss points.
void edge_loads(Model& M, const std::vector<int>& nodes, bool quadratic, bool axisymmetric,
                const std::function<std::array<double, 2>(double, double)>& t) {
    double xg[16], wg[16];
    GAUSS_LEGENDRE(-1.0, 1.0, xg, wg, 6);
    int step = quadratic ? 2 : 1;
    for (std::size_t a = 0; a + static_cast<std::size_t>(step) < nodes.size(); a += static_cast<std::size_t>(step)) {
        auto first = nodes.begin() + static_cast<std::ptrdiff_t>(a);
        std::vector<int> en(first, first + step + 1);
        for (int g = 0; g < 6; ++g) {
            double s = xg[g];
            std::vector<double> N, dN;
            if (quadratic)
                N = {s * (s - 1) / 2, 1 - s * s, s * (s + 1) / 2}, dN = {s - 0.5, -2 * s, s + 0.5};
            else
                N = {(1 - s) / 2, (1 + s) / 2}, dN = {-0.5, 0.5};
            double x = 0, y = 0, dx = 0, dy = 0;
            for (std::size_t k = 0; k < en.size(); ++k) {
                x += N[k] * M.COORD(1, en[k]);
                y += N[k] * M.COORD(2, en[k]);
                dx += dN[k] * M.COORD(1, en[k]);
                dy += dN[k] * M.COORD(2, en[k]);
            }
            double w = wg[g] * std::hypot(dx, dy) * (axisymmetric ? 2 * PI * x : 1.0);
            std::array<double, 2> tr = t(x, y);
            for (std::size_t k = 0; k < en.size(); ++k) {
                M.FNODE(1, en[k]) += w * N[k] * tr[0];
                M.FNODE(2, en[k]) += w * N[k] * tr[1];
            }
        }
    }
}

// The exact error of the solution in the energy norm, squared: the integral
// of (s - s_h) C (s - s_h) with the computed stress s_h formed from the
// displacements at each point of a 6 x 6 Gauss rule of the element (a
// triangle as the collapsed square), the exact stress `exact` (r, z, rz,
// hoop in axisymmetry).
double exact_error2(Problem& P, const std::function<std::array<double, 4>(double, double)>& exact) {
    const Model& M = P.M;
    ElementWork W;
    double xg[16], wg[16];
    GAUSS_LEGENDRE(-1.0, 1.0, xg, wg, 6);
    double sum = 0.0;
    for (int e = 1; e <= M.NELEMS; ++e) {
        int kind = M.nodes_of(e), m = M.ELMAT(e), type = M.ANTYPE(m), nstr = nstr_of(type);
        MATERIAL_D(type, M.E(m), M.NU(m), W);
        bool tri = kind == TRIANGLE || kind == TRIANGLE6;
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) {
                double a = xg[i], b = xg[j], w = wg[i] * wg[j];
                double xi = a, eta = b;
                if (tri) {
                    double s = (a + 1) / 2, t = (b + 1) / 2;
                    xi = s * (1 - t), eta = t, w *= (1 - t) / 4;
                }
                element_kind(kind)->shape(xi, eta, W);
                double x = 0, y = 0, J11 = 0, J12 = 0, J21 = 0, J22 = 0;
                for (int k = 1; k <= kind; ++k) {
                    int n = M.CONNEC(k, e);
                    x += W.SHAPE(k, 1) * M.COORD(1, n), y += W.SHAPE(k, 1) * M.COORD(2, n);
                    J11 += W.DSHAPE(1, k) * M.COORD(1, n), J12 += W.DSHAPE(1, k) * M.COORD(2, n);
                    J21 += W.DSHAPE(2, k) * M.COORD(1, n), J22 += W.DSHAPE(2, k) * M.COORD(2, n);
                }
                double det = J11 * J22 - J12 * J21;
                double eps[4] = {};
                for (int k = 1; k <= kind; ++k) {
                    int n = M.CONNEC(k, e);
                    double dx = (J22 * W.DSHAPE(1, k) - J12 * W.DSHAPE(2, k)) / det;
                    double dy = (J11 * W.DSHAPE(2, k) - J21 * W.DSHAPE(1, k)) / det;
                    double u = P.K->F(2 * n - 1), v = P.K->F(2 * n);
                    eps[0] += dx * u, eps[1] += dy * v, eps[2] += dy * u + dx * v;
                    eps[3] += W.SHAPE(k, 1) * u / x;
                }
                std::array<double, 4> ex = exact(x, y);
                double diff[4], strain[4] = {};
                for (int r = 0; r < nstr; ++r) {
                    double s = 0;
                    for (int c = 0; c < nstr; ++c) s += W.DMAT(r + 1, c + 1) * eps[c];
                    diff[r] = ex[static_cast<std::size_t>(r)] - s;
                }
                // The strain of the difference: C diff, by solving D strain = diff.
                double D[4][5];
                for (int r = 0; r < nstr; ++r) {
                    for (int c = 0; c < nstr; ++c) D[r][c] = W.DMAT(r + 1, c + 1);
                    D[r][nstr] = diff[r];
                }
                for (int c = 0; c < nstr; ++c)
                    for (int r = 0; r < nstr; ++r)
                        if (r != c) {
                            double f = D[r][c] / D[c][c];
                            for (int q = c; q <= nstr; ++q) D[r][q] -= f * D[c][q];
                        }
                for (int r = 0; r < nstr; ++r) strain[r] = D[r][nstr] / D[r][r];
                double density = 0;
                for (int r = 0; r < nstr; ++r) density += diff[r] * strain[r];
                double t = type == AXISYMMETRIC ? 2 * PI * x : type == PLANE_STRESS ? M.THICK(m) : 1.0;
                sum += w * std::fabs(det) * t * density;
            }
    }
    return sum;
}

// The model solved and its points' results recovered.
void solve_and_recover(Problem& P) {
    ASSERT_EQ(support::solve(P), "");
    ASSERT_EQ(P.K->IERR, 1);
    GAUSS_POINT_RESULTS(P.M, P.K->rhs(0), nullptr, P.W, P.R);
}

const int KINDS[] = {TRIANGLE, QUAD, TRIANGLE6, QUAD8, QUAD9};
int full_npg(int kind) { return quadratic(kind) ? 3 : 2; }

// ---------------------------------------------------------------- recovery

// Stresses that are a polynomial of the patch basis (linear for the linear
// elements and the six-node triangle, whose own fields are linear; the
// complete quadratic for the quadrilaterals of 8 and 9 nodes) put at the
// integration points come back exactly at every node, on the boundary as
// inside, mid-side and centre nodes too. The linear elements' mesh is
// distorted, the quadratic ones' a parallelogram mesh.
TEST(EstimateRecovery, ReproducesFieldsOfItsBasisAtEveryNode) {
    for (int kind : KINDS) {
        bool quadratic_field = kind == QUAD8 || kind == QUAD9;
        Map map = [&](double s, double t) {
            double x = 4 * s + 1.2 * t, y = 3 * t + 0.4 * s;
            if (!quadratic(kind)) x += 0.3 * std::sin(5 * s) * std::sin(4 * t), y += 0.2 * std::sin(3 * s + t) * s * t;
            return std::array<double, 2>{x + 2.0, y - 1.0};
        };
        auto field = [&](double x, double y, int c) {
            double v = 10.0 * (c + 1) + (3.0 - c) * x - 2.0 * y * (c - 1);
            if (quadratic_field) v += 0.7 * x * x - 0.4 * x * y * (c + 1) + 0.25 * y * y;
            return v;
        };
        support::Block b = support::any_block(4, 3, kind, full_npg(kind), map);
        Problem P;
        support::fill(P.M, b.mesh, {2, 1000.0, 0.3, 1.0});
        for (int n : side(b, false, 0)) P.M.UBAR(1, n) = P.M.UBAR(2, n) = 0.0;
        solve_and_recover(P);
        for (int e = 1; e <= P.M.NELEMS; ++e)
            for (int p = 1; p <= points_of(P.M, e); ++p)
                for (int c = 0; c < 4; ++c) P.R.SIGV(c + 1, p, e) = field(P.R.XP(p, e), P.R.YP(p, e), c);
        ErrorEstimate E;
        ERROR_ESTIMATE(P.M, P.R, E);
        double worst = 0.0;
        for (int n = 1; n <= P.M.NNODES; ++n) {
            const double* v = E.at(n, 1);
            ASSERT_NE(v, nullptr);
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::fabs(v[c] - field(P.M.COORD(1, n), P.M.COORD(2, n), c)));
        }
        EXPECT_LT(worst, 1e-9) << kind << "-node elements";
    }
}

// Two materials side by side, each with a stress field of its own: a node
// on the interface gets each material's value, the recovery of one never
// reaching into the other.
TEST(EstimateRecovery, KeepsTheJumpAtAMaterialInterface) {
    for (int kind : {QUAD, TRIANGLE6}) {
        support::Block b = support::any_block(6, 3, kind, full_npg(kind), [](double s, double t) {
            return std::array<double, 2>{6 * s, 3 * t + 0.5 * s};
        });
        Problem P;
        Model& M = P.M;
        support::fill(M, b.mesh, {1, 1000.0, 0.3, 1.0});
        M.NMAT = 2;
        M.PROPS(1, 2) = 3000.0, M.PROPS(2, 2) = 0.2, M.PROPS(4, 2) = 1.0, M.ANTYPE(2) = 1;
        auto centre_x = [&](int e) {
            double x = 0;
            for (int k = 1; k <= 3; ++k) x += M.COORD(1, M.CONNEC(k, e));
            return x / 3;
        };
        for (int e = 1; e <= M.NELEMS; ++e) M.ELMAT(e) = centre_x(e) > 3.0 ? 2 : 1;
        for (int n : side(b, false, 0)) M.UBAR(1, n) = M.UBAR(2, n) = 0.0;
        solve_and_recover(P);
        auto field = [](int m, double x, double y, int c) {
            return m == 1 ? 1.0 + x + 2 * y + c : 50.0 - 3 * x + y - c;
        };
        for (int e = 1; e <= M.NELEMS; ++e)
            for (int p = 1; p <= points_of(M, e); ++p)
                for (int c = 0; c < 4; ++c) P.R.SIGV(c + 1, p, e) = field(M.ELMAT(e), P.R.XP(p, e), P.R.YP(p, e), c);
        ErrorEstimate E;
        ERROR_ESTIMATE(M, P.R, E);
        int interface_nodes = 0;
        for (int n = 1; n <= M.NNODES; ++n) {
            double x = M.COORD(1, n), y = M.COORD(2, n);
            for (int m = 1; m <= 2; ++m) {
                const double* v = E.at(n, m);
                bool held = m == 1 ? x <= 3.0 + 1e-12 : x >= 3.0 - 1e-12;
                ASSERT_EQ(v != nullptr, held) << "node " << n << " material " << m;
                if (!v) continue;
                for (int c = 0; c < 4; ++c) EXPECT_NEAR(v[c], field(m, x, y, c), 1e-9) << "node " << n << " material " << m;
            }
            interface_nodes += E.at(n, 1) && E.at(n, 2);
        }
        EXPECT_EQ(interface_nodes, quadratic(kind) ? 7 : 4);
    }
}

// A grid of squares turned by 45 degrees: the four centroids around a node
// lie on the axes through it, where the term xy of the quadrilaterals'
// basis vanishes. A field outside the basis (x^2 + y^2) must come back
// within its own range, the patches falling back to the terms their points
// determine, not magnified by a term that they do not.
TEST(EstimateRecovery, PatchesUseOnlyTheTermsTheirPointsDetermine) {
    const double c = std::sqrt(0.5);
    support::Block b = support::any_block(6, 6, QUAD, 2, [&](double s, double t) {
        return std::array<double, 2>{6 * c * (s - t), 6 * c * (s + t)};
    });
    Problem P;
    support::fill(P.M, b.mesh, {1, 1000.0, 0.3, 1.0});
    for (int n : side(b, false, 0)) P.M.UBAR(1, n) = P.M.UBAR(2, n) = 0.0;
    solve_and_recover(P);
    double top = 0.0;
    for (int e = 1; e <= P.M.NELEMS; ++e)
        for (int p = 1; p <= points_of(P.M, e); ++p) {
            double x = P.R.XP(p, e), y = P.R.YP(p, e);
            for (int k = 1; k <= 4; ++k) P.R.SIGV(k, p, e) = x * x + y * y;
            top = std::max(top, x * x + y * y);
        }
    ErrorEstimate E;
    ERROR_ESTIMATE(P.M, P.R, E);
    for (int n = 1; n <= P.M.NNODES; ++n) {
        double r2 = P.M.COORD(1, n) * P.M.COORD(1, n) + P.M.COORD(2, n) * P.M.COORD(2, n);
        EXPECT_NEAR(E.at(n, 1)[0], r2, 0.25 * top) << "node " << n;
    }
}

// ---------------------------------------------------------------- error

// A displacement field the elements hold exactly (a constant strain: in
// axisymmetry u = a r, w = d z), prescribed on the boundary of a distorted
// mesh: the recovered stresses are the computed ones and the estimated
// error is rounding, for every kind and analysis type, and in the plane of
// an orthotropic material turned 30 degrees too (in axisymmetry its
// constant stresses, the hoop one not the radial one, would not be in
// equilibrium).
TEST(EstimateError, VanishesForExactSolutions) {
    for (bool ortho : {false, true})
    for (int type : {PLANE_STRESS, PLANE_STRAIN, AXISYMMETRIC})
        for (int kind : KINDS) {
            if (ortho && type == AXISYMMETRIC) continue;
            Map map = [&](double s, double t) {
                double x = 1.0 + 3 * s + 0.5 * t, y = 2 * t - 0.3 * s;
                if (!quadratic(kind)) x += 0.2 * std::sin(6 * s) * std::sin(5 * t);
                return std::array<double, 2>{x, y};
            };
            support::Block b = support::any_block(4, 3, kind, full_npg(kind), map);
            Problem P;
            Model& M = P.M;
            support::fill(M, b.mesh, {type, 2.0e5, 0.3, 0.5});
            if (ortho) {
                M.IS_ORTHO.size_to(MAXMAT, 0);
                M.ORTHO.assign(MAXMAT, Orthotropic{});
                M.IS_ORTHO(1) = 1;
                M.ORTHO[0] = {2.0e5, 0.5e5, 0.8e5, 0.25, 0.2, 0.3, 0.4e5, 30.0};
            }
            auto u = [&](double x, double y) {
                return type == AXISYMMETRIC ? std::array<double, 2>{1e-3 * x, -4e-4 * y}
                                            : std::array<double, 2>{1e-3 * x + 2e-4 * y, 5e-4 * x - 4e-4 * y};
            };
            for (bool along_i : {true, false})
                for (int fixed : {0, along_i ? 2 * b.ny : 2 * b.nx})
                    for (int n : side(b, along_i, fixed)) {
                        std::array<double, 2> d = u(M.COORD(1, n), M.COORD(2, n));
                        M.UBAR(1, n) = d[0], M.UBAR(2, n) = d[1];
                    }
            solve_and_recover(P);
            ErrorEstimate E;
            ERROR_ESTIMATE(M, P.R, E);
            EXPECT_LT(E.eta, 1e-6) << kind << "-node elements, type " << type << (ortho ? ", orthotropic" : "");
            // The solution's energy norm: the constant stresses times their
            // strains (x, y, xy and the hoop one, u / r = 1e-3) over the
            // volume, so that the compliance is the material's own.
            const double eps[4] = {1e-3, -4e-4, type == AXISYMMETRIC ? 0.0 : 7e-4, type == AXISYMMETRIC ? 1e-3 : 0.0};
            double volume = 0.0, density = 0.0;
            for (int e = 1; e <= M.NELEMS; ++e) volume += P.R.VOLUME(e);
            for (int c = 0; c < 4; ++c) density += P.R.SIGV(c + 1, 1, 1) * eps[c];
            EXPECT_NEAR(E.solution_norm * E.solution_norm / (density * volume), 1.0, 1e-9)
                << kind << "-node elements, type " << type << (ortho ? ", orthotropic" : "");
        }
}

// Kirsch's plate: the quarter 0 <= x, y <= 5 of an infinite plate with a
// hole of radius 1, pulled in x by 1, with the exact stresses put on its
// outer edges as tractions, so that the exact solution holds in the model.
// The estimate against the exact error on uniform meshes of each kind,
// graded towards the hole: the effectivity index theta = estimated / exact.
std::array<double, 4> kirsch(double x, double y) {
    double r2 = x * x + y * y, t = std::atan2(y, x), q = 1.0 / r2;
    double c2 = std::cos(2 * t), c4 = std::cos(4 * t), s2 = std::sin(2 * t), s4 = std::sin(4 * t);
    return {1.0 - q * (1.5 * c2 + c4) + 1.5 * q * q * c4, -q * (0.5 * c2 - c4) - 1.5 * q * q * c4,
            -q * (0.5 * s2 + s4) + 1.5 * q * q * s4, 0.0};
}

// The quarter plate from the hole (s = 0) to the outer edges (s = 1), t
// running from the x axis to the y axis with the corner (b, b) at t = 1/2;
// the nr cells along s graded towards the hole, straight along s with their
// mid-side nodes halfway, as a mesher places them.
Map hole_map(double b, int nr) {
    return [b, nr](double s, double t) {
        double th = 0.5 * PI * t;
        std::array<double, 2> in{std::cos(th), std::sin(th)};
        std::array<double, 2> out = t <= 0.5 ? std::array<double, 2>{b, 2 * b * t} : std::array<double, 2>{b - 2 * b * (t - 0.5), b};
        auto grade = [](double a) { return (std::exp(2.0 * a) - 1.0) / (std::exp(2.0) - 1.0); };
        double k = std::floor(s * nr), f = s * nr - k;
        double g = k >= nr ? 1.0 : grade(k / nr) + f * (grade((k + 1) / nr) - grade(k / nr));
        return std::array<double, 2>{in[0] + g * (out[0] - in[0]), in[1] + g * (out[1] - in[1])};
    };
}

// The plate solved on nr x nt cells of one kind (materials: mat_of(e) for
// element e, all 1 by default).
void kirsch_plate(Problem& P, int kind, int nr, int nt, const std::function<int(int)>& mat_of = {}) {
    const double b = 5.0;
    support::Block blk = support::any_block(nr, nt, kind, full_npg(kind), hole_map(b, nr));
    Model& M = P.M;
    support::fill(M, blk.mesh, {PLANE_STRESS, 1000.0, 0.3, 1.0});
    for (int n : side(blk, true, 0)) M.UBAR(2, n) = 0.0;       // y = 0
    for (int n : side(blk, true, 2 * nt)) M.UBAR(1, n) = 0.0;  // x = 0
    // The outer side s = 1: x = b for t <= 1/2, y = b beyond.
    std::vector<int> outer = side(blk, false, 2 * nr);
    std::size_t corner = outer.size() / 2;
    std::vector<int> right(outer.begin(), outer.begin() + static_cast<std::ptrdiff_t>(corner) + 1),
        top(outer.begin() + static_cast<std::ptrdiff_t>(corner), outer.end());
    bool q = quadratic(kind);
    edge_loads(M, right, q, false, [](double x, double y) {
        std::array<double, 4> s = kirsch(x, y);
        return std::array<double, 2>{s[0], s[2]};
    });
    edge_loads(M, top, q, false, [](double x, double y) {
        std::array<double, 4> s = kirsch(x, y);
        return std::array<double, 2>{s[2], s[1]};
    });
    if (mat_of) {
        M.NMAT = 2;
        for (int k = 1; k <= 4; ++k) M.PROPS(k, 2) = M.PROPS(k, 1);
        M.PROPS(1, 2) = 2500.0;
        M.ANTYPE(2) = PLANE_STRESS;
        for (int e = 1; e <= M.NELEMS; ++e) M.ELMAT(e) = mat_of(e);
    }
    solve_and_recover(P);
}

// On meshes of 8 x 16 and 12 x 24 cells (on 4 x 8 cells, eta about 2.3 %,
// the eight- and nine-node elements' theta is 1.43 and 1.56: the patches
// of the graded outer cells reach far beyond the stresses' variation).
TEST(EstimateEffectivity, KirschPlateEachKind) {
    for (int kind : KINDS)
        for (int level : {2, 3}) {
            int nr = 4 * level, nt = 8 * level;
            Problem P;
            kirsch_plate(P, kind, nr, nt);
            ErrorEstimate E;
            ERROR_ESTIMATE(P.M, P.R, E);
            double theta = E.error_norm / std::sqrt(exact_error2(P, kirsch));
            std::printf("Kirsch plate, %d-node elements, %d x %d cells, %d nodes: eta %.3f %%, theta %.3f\n", kind, nr,
                        nt, P.M.NNODES, E.eta, theta);
            EXPECT_GT(theta, 0.8) << kind << "-node elements, level " << level;
            EXPECT_LT(theta, 1.25) << kind << "-node elements, level " << level;
        }
}

// Lame's thick cylinder, 1 <= r <= 2 and 0 <= z <= 1 in axisymmetry, a
// pressure of 1 on the bore, open ends (held axially at z = 0): the
// stresses sr = A - B / r^2, st = A + B / r^2, A = p a^2 / (b^2 - a^2),
// B = A b^2, sz = trz = 0. The energy weighs each point by 2 pi r.
TEST(EstimateEffectivity, LameCylinderAxisymmetric) {
    const double a = 1.0, b = 2.0, p = 1.0, A = p * a * a / (b * b - a * a), B = A * b * b;
    auto lame = [&](double r, double) { return std::array<double, 4>{A - B / (r * r), 0.0, 0.0, A + B / (r * r)}; };
    for (int kind : KINDS)
        for (int level : {1, 2}) {
            int nr = 4 * level, nz = 2 * level;
            support::Block blk = support::any_block(nr, nz, kind, full_npg(kind), [&](double s, double t) {
                return std::array<double, 2>{a + (b - a) * s, t};
            });
            Problem P;
            Model& M = P.M;
            support::fill(M, blk.mesh, {AXISYMMETRIC, 1000.0, 0.3, 1.0});
            for (int n : side(blk, true, 0)) M.UBAR(2, n) = 0.0;
            edge_loads(M, side(blk, false, 0), quadratic(kind), true,
                       [&](double, double) { return std::array<double, 2>{p, 0.0}; });
            solve_and_recover(P);
            ErrorEstimate E;
            ERROR_ESTIMATE(M, P.R, E);
            double theta = E.error_norm / std::sqrt(exact_error2(P, lame));
            std::printf("Lame cylinder, %d-node elements, %d x %d cells, %d nodes: eta %.3f %%, theta %.3f\n", kind, nr,
                        nz, M.NNODES, E.eta, theta);
            EXPECT_GT(theta, 0.9) << kind << "-node elements, level " << level;
            EXPECT_LT(theta, 1.1) << kind << "-node elements, level " << level;
        }
}

// Stresses whose squares leave the range of doubles, the traps armed as a
// run arms them: the overflow ends the run with the program's report, on 1
// thread and on 4 alike.
TEST(EstimateError, HugeStressesEndWithTheOverflowReport) {
    Problem P;
    kirsch_plate(P, QUAD, 4, 8);
    for (double& s : P.R.SIG) s *= 1e160;
    for (int threads : {1, 4}) {
        support::Result r = support::run_function([&] {
            set_thread_count(threads);
            FaultTrap trap(true, nullptr);
            ErrorEstimate E;
            ERROR_ESTIMATE(P.M, P.R, E);
            return 0;
        });
        EXPECT_EQ(r.status, 1) << threads << " threads";
        EXPECT_EQ(r.err, "\nrun-time error F6400: floating-point fault\n- floating-point error: overflow\n")
            << threads << " threads";
    }
}

// ---------------------------------------------------------------- threads

// A model of more nodes and elements than one task takes, two materials:
// every recovered value and element error the same bits on 1 and 5 threads.
TEST(EstimateThreads, SameBitsWhateverTheThreadCount) {
    Problem P;
    kirsch_plate(P, QUAD, 40, 32, [](int e) { return e % 40 < 17 ? 1 : 2; });
    ASSERT_GT(P.M.NNODES, 1024);
    ASSERT_GT(P.M.NELEMS, 1024);
    ErrorEstimate one, five;
    set_thread_count(1);
    ERROR_ESTIMATE(P.M, P.R, one);
    set_thread_count(5);
    ERROR_ESTIMATE(P.M, P.R, five);
    set_thread_count(0);
    EXPECT_EQ(one.recovered, five.recovered);
    EXPECT_EQ(one.slot_material, five.slot_material);
    EXPECT_EQ(one.error, five.error);
    EXPECT_EQ(one.eta, five.eta);
    EXPECT_GT(one.eta, 0.0);
    EXPECT_GT(one.slot_material.size(), static_cast<std::size_t>(P.M.NNODES));
}

}  // namespace

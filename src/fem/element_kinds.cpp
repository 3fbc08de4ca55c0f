#include "fem/element_kinds.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "fem/gauss.hpp"
#include "fem/isoparametric.hpp"
#include "fem/materials.hpp"
#include "fem/quad.hpp"
#include "fem/quadratic.hpp"
#include "fem/triangle.hpp"

namespace planefe {
namespace {

int one_point(int) { return 1; }
int six_points(int) { return 6; }
int grid_points(int npg) { return npg > 0 ? npg * npg : 0; }

// The triangle's one point is its centroid, at area coordinates 1/3, 1/3
// with the weight of the reference area 1/2; its routine needs no rule.
void centroid_rule(int, ElementRule& R) {
    R.points = 1;
    R.XIP[0] = R.ETAP[0] = 1.0 / 3.0;
    R.WP[0] = 0.5;
}
void triangle6_rule(int, ElementRule& R) { TRIANGLE6_RULE(R); }

// The triangle's area coordinates, for a caller that interpolates over it.
void triangle_shape(double xi, double eta, ElementWork& W) {
    W.SHAPE(1, 1) = 1 - xi - eta;
    W.SHAPE(2, 1) = xi;
    W.SHAPE(3, 1) = eta;
    W.DSHAPE(1, 1) = -1.0, W.DSHAPE(1, 2) = 1.0, W.DSHAPE(1, 3) = 0.0;
    W.DSHAPE(2, 1) = -1.0, W.DSHAPE(2, 2) = 0.0, W.DSHAPE(2, 3) = 1.0;
}

ElementSizes triangle_ke(const ElementGeometry& G, const ElementMaterial& mat, const ElementRule&, ElementWork& W) {
    return TRIANGLE_KE(G, mat, W);
}
template <ShapeFunctions shape>
ElementSizes quadratic_ke(const ElementGeometry& G, const ElementMaterial& mat, const ElementRule& rule,
                          ElementWork& W) {
    return QUADRATIC_KE(G, mat, rule, shape, W);
}

bool triangle_folded(const ElementGeometry& G, const ElementRule&, ElementWork&) { return TRIANGLE_CLOCKWISE(G); }

// det J not positive at some point of the rule, det J formed as the
// element routines form it.
template <ShapeFunctions shape>
bool isoparametric_folded(const ElementGeometry& G, const ElementRule& rule, ElementWork& W) {
    bool folded = false;
    for (int p = 1; p <= rule.points; ++p) {
        shape(rule.XIP[p - 1], rule.ETAP[p - 1], W);
        double detJ = jacobian(G.nodes, G.X, G.Y, W).det();
        if (!(detJ > 0.0)) folded = true;
    }
    return folded;
}

void centroid_position(const ElementGeometry& G, const ElementRule&, int, ElementWork&, double& X, double& Y) {
    X = (G.X[1] + G.X[2] + G.X[3]) / 3;
    Y = (G.Y[1] + G.Y[2] + G.Y[3]) / 3;
}

template <ShapeFunctions shape>
void isoparametric_position(const ElementGeometry& G, const ElementRule& rule, int p, ElementWork& W, double& X,
                            double& Y) {
    shape(rule.XIP[p - 1], rule.ETAP[p - 1], W);
    X = 0.0;
    Y = 0.0;
    for (int k = 1; k <= G.nodes; ++k) X = X + W.SHAPE(k, 1) * G.X[k];
    for (int k = 1; k <= G.nodes; ++k) Y = Y + W.SHAPE(k, 1) * G.Y[k];
}

// The sampling points: the centroid of the linear elements (where the
// stresses of the triangle, constant, and of the four-node quadrilateral are
// most accurate), the 2 x 2 Gauss points of the eight- and nine-node
// quadrilaterals, the three points of the degree-2 rule of the six-node
// triangle, at area coordinates (2/3, 1/6, 1/6) and its permutations.
int centroid_sample(double* xi, double* eta) {
    xi[0] = eta[0] = 1.0 / 3.0;
    return 1;
}
int centre_sample(double* xi, double* eta) {
    xi[0] = eta[0] = 0.0;
    return 1;
}
int triangle6_samples(double* xi, double* eta) {
    const double a = 1.0 / 6.0, b = 2.0 / 3.0;
    xi[0] = a, xi[1] = b, xi[2] = a;
    eta[0] = a, eta[1] = a, eta[2] = b;
    return 3;
}
int gauss2_samples(double* xi, double* eta) {
    const double g = 1.0 / std::sqrt(3.0);
    for (int k = 0; k < 4; ++k) xi[k] = k < 2 ? -g : g, eta[k] = k % 2 ? g : -g;
    return 4;
}

constexpr const char* CLOCKWISE = "warning: triangle %d is numbered clockwise; its strains and stresses change sign\n";
constexpr const char* TRIANGLE_DETJ =
    "warning: triangle %d has det J not positive at an integration point (clockwise or distorted)\n";
constexpr const char* QUAD_DETJ =
    "warning: quadrilateral %d has det J not positive at a Gauss point (clockwise or distorted)\n";

constexpr ElementKindRow KINDS[] = {
    {TRIANGLE, 3, false, false, one_point, centroid_rule, triangle_shape, triangle_ke, triangle_folded, CLOCKWISE,
     centroid_position, centroid_sample, 3},
    {QUAD, 4, true, false, grid_points, GAUSS_GRID, QUAD_SHAPE, QUAD_KE, isoparametric_folded<QUAD_SHAPE>, QUAD_DETJ,
     isoparametric_position<QUAD_SHAPE>, centre_sample, 4},
    {TRIANGLE6, 3, false, true, six_points, triangle6_rule, TRIANGLE6_SHAPE, quadratic_ke<TRIANGLE6_SHAPE>,
     isoparametric_folded<TRIANGLE6_SHAPE>, TRIANGLE_DETJ, isoparametric_position<TRIANGLE6_SHAPE>, triangle6_samples, 6},
    {QUAD8, 4, true, true, grid_points, GAUSS_GRID, QUAD8_SHAPE, quadratic_ke<QUAD8_SHAPE>,
     isoparametric_folded<QUAD8_SHAPE>, QUAD_DETJ, isoparametric_position<QUAD8_SHAPE>, gauss2_samples, 8},
    {QUAD9, 4, true, true, grid_points, GAUSS_GRID, QUAD9_SHAPE, quadratic_ke<QUAD9_SHAPE>,
     isoparametric_folded<QUAD9_SHAPE>, QUAD_DETJ, isoparametric_position<QUAD9_SHAPE>, gauss2_samples, 9},
};

// The row of each number of nodes, -1 for none.
constexpr auto ROW_OF = [] {
    std::array<int, MAX_ELEMENT_NODES + 1> r{};
    r.fill(-1);
    for (std::size_t k = 0; k < std::size(KINDS); ++k) r[static_cast<std::size_t>(KINDS[k].nodes)] = static_cast<int>(k);
    return r;
}();

}  // namespace

const ElementKindRow* element_kind(int nodes) {
    if (nodes < 0 || nodes > MAX_ELEMENT_NODES || ROW_OF[static_cast<std::size_t>(nodes)] < 0) return nullptr;
    return &KINDS[ROW_OF[static_cast<std::size_t>(nodes)]];
}

const ElementRule& rule_of(const ElementKindRow& row, int npg) {
    // Every rule of every kind, made at the first call, so that threads then share them.
    static const auto rules = [] {
        std::vector<ElementRule> all(std::size(KINDS) * (MOST_NPG + 1));
        for (std::size_t k = 0; k < std::size(KINDS); ++k)
            for (int n = 0; n <= MOST_NPG; ++n) KINDS[k].rule(n, all[k * (MOST_NPG + 1) + static_cast<std::size_t>(n)]);
        return all;
    }();
    int n = row.npg_rule ? std::clamp(npg, 0, MOST_NPG) : 0;  // no point for npg <= 0
    return rules[static_cast<std::size_t>(&row - KINDS) * (MOST_NPG + 1) + static_cast<std::size_t>(n)];
}

int points_of(const Model& M, int e) { return kind_of(M, e).points(M.NPGAUSS(e)); }

std::size_t record_values(const Model& M, int e) {
    return static_cast<std::size_t>(points_of(M, e)) * static_cast<std::size_t>(nstr_of(M.ANTYPE(M.ELMAT(e)))) *
           static_cast<std::size_t>(2 * M.nodes_of(e));
}

ElementSizes element_matrices(const Model& M, int e, ElementWork& W, bool stiffness) {
    const ElementKindRow& row = kind_of(M, e);
    ElementMaterial mat = element_material(M, e);
    ELEMENT_D(mat, W);
    W.stiffness = stiffness;
    if (stiffness)
        for (double& k : W.KE.a) k = 0.0;
    return row.stiffness(element_geometry(M, e), mat, rule_of(row, M.NPGAUSS(e)), W);
}

bool element_folded(const Model& M, int e, ElementWork& W) {
    const ElementKindRow& row = kind_of(M, e);
    return row.folded(element_geometry(M, e), rule_of(row, M.NPGAUSS(e)), W);
}

}  // namespace planefe

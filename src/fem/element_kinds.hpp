// The element kinds: one row per kind says everything the program knows of
// it, and assembly, the loads, the recovery, the report, the reader and the
// tools ask the row. Adding a kind is a row in element_kinds.cpp and the
// routines it names (ARCHITECTURE.md, "Adding an element kind").
#pragma once

#include <cstddef>
#include <vector>

#include "fem/element.hpp"
#include "fem/work_area.hpp"
#include "model/model.hpp"

namespace planefe {

// The most Gauss points per direction of a quadrilateral's rule (MAXGP points
// in all); the reader refuses more.
inline constexpr int MOST_NPG = 4;
// The most sampling points of an element (ElementKindRow::sampling).
inline constexpr int MAX_SAMPLING_POINTS = 4;

struct ElementKindRow {
    int nodes;    // the kind's code on the element line, ELTYPE
    int corners;  // its corner nodes, first; then its mid-side nodes, edge by edge, and a centre node
    // The quadrilaterals take their rule from NPGAUSS (at most MOST_NPG);
    // the others ignore it.
    bool npg_rule;
    // The inertial load by the nodal volume shares (VSHARE), not in equal shares.
    bool volume_shares;
    // The integration points for a given NPGAUSS, and the rule itself.
    int (*points)(int npg);
    void (*rule)(int npg, ElementRule& R);
    ShapeFunctions shape;
    // KE, the point records and the sizes, from DMAT built for the element's material.
    ElementSizes (*stiffness)(const ElementGeometry& G, const ElementMaterial& mat, const ElementRule& rule,
                              ElementWork& W);
    // True when the element is folded: a triangle numbered clockwise, an
    // isoparametric element with det J not positive at an integration point.
    bool (*folded)(const ElementGeometry& G, const ElementRule& rule, ElementWork& W);
    // The warning for a folded element, with its number for %d.
    const char* folded_warning;
    // The position X, Y of integration point p (from 1).
    void (*position)(const ElementGeometry& G, const ElementRule& rule, int p, ElementWork& W, double& X, double& Y);
    // The sampling points of the error estimate's patch recovery, where the
    // element's stresses are most accurate: their natural coordinates into
    // xi and eta (at most MAX_SAMPLING_POINTS); returns their number.
    int (*sampling)(double* xi, double* eta);
    // The terms of the patch polynomial fitted to its sampling points, the
    // leading ones of 1, x, y, xy, x^2, y^2, x^2 y, x y^2, x^2 y^2: one
    // order above the stresses the element computes.
    int patch_terms;

    // Nodes beyond the corners: mid-side nodes, whose edges may be curved.
    bool mid_side_nodes() const { return nodes > corners; }
    // The order of its displacement field: 1 linear, 2 quadratic.
    int order() const { return mid_side_nodes() ? 2 : 1; }
};

// The row of the kind with this many nodes; nullptr for a kind the program
// does not know.
const ElementKindRow* element_kind(int nodes);
// The row of element e, whose kind the reader has checked.
inline const ElementKindRow& kind_of(const Model& M, int e) { return *element_kind(M.nodes_of(e)); }

// The rule of a kind for NPGAUSS npg, computed once for every kind and npg.
const ElementRule& rule_of(const ElementKindRow& row, int npg);

// One T for each kind and each NPGAUSS that its rule takes (1 to MOST_NPG for
// the kinds whose rule depends on it, 0 alone for the others), made by
// make(kind, npg) when the table is built; of(kind, npg) reads it for an
// element the reader has checked. Built once, as a function's static, it is
// then shared by the threads.
template <class T>
struct PerRuleTable {
    static constexpr int PER_KIND = MOST_NPG + 1;
    std::vector<T> items;

    template <class Make>
    explicit PerRuleTable(Make make) : items(static_cast<std::size_t>((MAX_ELEMENT_NODES + 1) * PER_KIND)) {
        for (int k = 0; k <= MAX_ELEMENT_NODES; ++k)
            if (const ElementKindRow* row = element_kind(k))
                for (int n = row->npg_rule ? 1 : 0; n <= (row->npg_rule ? MOST_NPG : 0); ++n)
                    items[static_cast<std::size_t>(k * PER_KIND + n)] = make(k, n);
    }
    const T& of(int kind, int npg) const {
        return items[static_cast<std::size_t>(kind * PER_KIND + (element_kind(kind)->npg_rule ? npg : 0))];
    }
};

// The number of integration points of element e: one for a triangle, at its
// centroid, six for a six-node triangle, NPGAUSS x NPGAUSS for a
// quadrilateral of four, eight or nine nodes.
int points_of(const Model& M, int e);

// The values of element e's records in each scratch stream: NSTR x NEDOF per point.
std::size_t record_values(const Model& M, int e);

// ELEMENT_D (MATERIAL_D or ORTHO_D), KE cleared and the stiffness routine of element e's kind: KE
// and the point records in W; returns the element's sizes. Without `stiffness` KE is left
// as it is and only the records and the sizes are formed (the same bits).
ElementSizes element_matrices(const Model& M, int e, ElementWork& W, bool stiffness = true);

// Whether element e is folded, by its kind's check.
bool element_folded(const Model& M, int e, ElementWork& W);

}  // namespace planefe

// The recovery-based error estimate of a solved model: a continuous stress
// field recovered from the stresses at the elements' sampling points by a
// least-squares fit over the patch of elements around each vertex node
// (superconvergent patch recovery), and each element's error in the energy
// norm from the difference between the recovered and the computed
// stresses.
//
// The sampling points and the terms of the patch polynomial of each kind
// are in its row of fem/element_kinds. Patches are made per material: elements of different materials never
// share one, so that a node on an interface gets one recovered value per
// material and the jump of the stresses there is kept. A patch's polynomial
// is one order above the stresses its elements compute (that of their
// displacements): 1, x, y for triangles, with xy for four-node
// quadrilaterals; the complete quadratic for six-node triangles, with x^2 y
// and x y^2 for eight-node and x^2 y^2 for nine-node quadrilaterals (the
// terms all elements of the patch share). A vertex node inside its
// material's region takes the value of its own patch; every other node (a
// vertex on the boundary or an interface, a mid-side or centre node) the
// average of the patches inside the region whose elements hold it.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "fem/results.hpp"
#include "model/model.hpp"

namespace planefe {

struct ErrorEstimate {
    // The recovered stresses (components 1..4 at 0..3, as in SIG), one value
    // per node and material of the elements around it: node n's are slots
    // first_slot[n - 1] .. first_slot[n] - 1, by ascending material.
    std::vector<std::size_t> first_slot;
    std::vector<int> slot_material;
    std::vector<std::array<double, 4>> recovered;

    // Element e's estimated error in the energy norm at e - 1, and the
    // square of its solution's energy norm (the integral of the stresses
    // times the strains they come from); 0 for an element without results.
    std::vector<double> error;
    std::vector<double> energy;
    // Over the model: the estimated error, the solution's energy norm and
    // the relative error eta = error / sqrt(solution^2 + error^2) in percent.
    double error_norm = 0.0;
    double solution_norm = 0.0;
    double eta = 0.0;

    // Node n's recovered stresses for material m, or nullptr when no element
    // of m holds the node.
    const double* at(int n, int m) const;
    // Their average over the node's materials (all zero for a node of no element).
    std::array<double, 4> average(int n) const;
};

// Whether element e has results at its points, and so takes part: an
// analysis type 1, 2 or 3 and at least one integration point.
bool has_point_results(const Model& M, int e);

// The estimate from the stresses at the integration points, on all threads;
// the same bits whatever the thread count. Elements without results take no
// part. A floating-point fault (the squares of stresses beyond the doubles)
// is the first in written order whatever the thread count: with the traps
// armed the run ends there.
void ERROR_ESTIMATE(const Model& M, const Results& R, ErrorEstimate& E);

}  // namespace planefe

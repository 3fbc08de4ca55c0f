// The results of a solved model as an engineer reads them and as the saved
// grids hold them: the model, the displacements and reactions, the nodal
// stresses and strains of each material, the integration points' results,
// the units and the support groups. Filled by the analysis (post/nodal) or
// read back from the grids (post/vtu_read).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model/model.hpp"

namespace planefe::tools {

// The units of a model as given with --units "LENGTH, FORCE, STRESS"; empty
// when none were given.
struct Units {
    std::string length, force, stress;
    bool given() const { return !length.empty(); }
};

// Reads "mm, N, MPa" (blanks around each name ignored); an empty text gives
// no units. Returns the message of an error, "" when good.
std::string parse_units(const std::string& text, Units& u);

// A group of supports, as a physical group of the mesh that planefe-mesh
// held: the nodes whose x (y) direction it holds, ascending.
struct SupportGroup {
    std::string name;
    std::vector<int> x, y;
};

// The resultant of a set of nodal forces: its components and its moment
// about the origin, counter-clockwise, taken at the undeformed positions;
// `nodes` counts the nodes that carry them.
struct Totals {
    double fx = 0.0, fy = 0.0, moment = 0.0;
    int nodes = 0;
};

// One integration point as the report prints it.
struct GaussPoint {
    int e = 0, p = 0, type = 0;
    double X = 0.0, Y = 0.0;
    double eps[4] = {}, sig[4] = {};
    double vm = 0.0;
};

// The results of one result set of a model (a load case or a combination).
struct Solution {
    // The nodes, elements, materials' analysis types, title and supports
    // (UBAR held or FREE, springs), shared by the solutions of every set.
    // Read back from a grid, UBAR holds 0 where a direction is held and
    // SPRING 1 where a spring is.
    std::shared_ptr<const Model> M;
    int set = 0;
    std::string name;               // the set's name, "" for a model's one unnamed case
    std::vector<double> U;          // ux, uy of node n at 2n-2, 2n-1
    std::vector<double> reactions;  // RX, RY likewise
    std::vector<double> force;      // the set's nodal forces FX, FY likewise
    Column<double> AREA, VOLUME;

    // The points of the grid: node n once for each material among the
    // elements around it, in ascending material order (once, material 0,
    // when no element gives it a value), nodes in ascending order. Its
    // values are averaged over the elements of that material only, so that
    // an interface between materials shows both sides.
    std::vector<int> point_node, point_material;
    std::vector<std::size_t> node_points;        // node n's points: node_points[n - 1] .. node_points[n] - 1
    std::vector<std::array<double, 4>> sig, eps;  // the report's components, per point
    std::vector<int> around;                       // elements that gave the point its values

    std::vector<GaussPoint> gauss;  // in the report's order
    // The error estimate (fem/estimate), when known: the recovered stresses
    // at each point (those of the point's material, zero at a point of no
    // element), each element's estimated error in the energy norm (index
    // e - 1), and the model's error, its solution's energy norm and the
    // relative error eta in percent.
    bool estimated = false;
    std::vector<std::array<double, 4>> recovered;
    std::vector<double> error;
    double error_norm = 0.0, solution_norm = 0.0, eta = 0.0;
    // The resultant of the applied loads (nodal forces and inertial loads),
    // when known.
    Totals applied;
    bool applied_known = false;
    Units units;
    std::vector<SupportGroup> groups;  // empty when the model has none recorded

    double ux(int n) const { return U[static_cast<std::size_t>(2 * n - 2)]; }
    double uy(int n) const { return U[static_cast<std::size_t>(2 * n - 1)]; }
    double fx(int n) const { return force[static_cast<std::size_t>(2 * n - 2)]; }
    double fy(int n) const { return force[static_cast<std::size_t>(2 * n - 1)]; }
    // The point that holds the values of element e's k-th node.
    std::size_t point_of(int e, int k) const;
    // Whether x is the radius: the model has axisymmetric elements.
    bool axisymmetric() const;
    // Sets node_points for `nodes` nodes from point_node (ascending).
    void index_points(int nodes);
    // Element e's estimated error over the square root of its volume: the
    // root of the mean energy density of its error, comparable between
    // elements of any size (0 for an element of no volume).
    double error_density(int e) const;
};

}  // namespace planefe::tools

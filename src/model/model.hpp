// The model as read: capacities, named codes and the tables that the reader
// fills. Tables are 1-based and column-major, sized to the model at hand once
// its counts are known.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace planefe {

inline constexpr int MAXNOD = 5000;
inline constexpr int MAXEL = 3000;
inline constexpr int MAXMAT = 3000;
inline constexpr int MAXEQ = 10000;

// Beyond the capacities above the tables grow with the model (and the run takes
// the sparse system); node numbers stay below 2^30 so that every equation
// number, 2 x NNODES at most, is a 32-bit integer.
inline constexpr int MAX_NODES = (1 << 30) - 1;

// The longest name of a load case or a combination.
inline constexpr std::size_t MAX_NAME = 32;

// UBAR value that marks a free direction; compared exactly.
inline constexpr double FREE = -9999.0;
inline constexpr double PENALTY = 1.0E18;

// An element's kind is its number of nodes, as the element line gives it:
// the linear triangle and quadrilateral, the six-node triangle, the
// eight-node serendipity and the nine-node Lagrange quadrilateral. What each
// kind is and does is in one table, fem/element_kinds.
enum ElementKind : int { TRIANGLE = 3, QUAD = 4, TRIANGLE6 = 6, QUAD8 = 8, QUAD9 = 9 };
// The most nodes an element has: the rows of CONNEC.
inline constexpr int MAX_ELEMENT_NODES = 9;


// The analysis type code ANTYPE of a material.
enum AnalysisType : int { PLANE_STRESS = 1, PLANE_STRAIN = 2, AXISYMMETRIC = 3 };

// The constants of an orthotropic material in its own axes 1, 2 (in the
// plane, axis 1 at ANGLE degrees counter-clockwise from x; in axisymmetry
// from the radius) and 3 (out of the plane, the hoop direction in
// axisymmetry). NU12 is the contraction along 2 under a stress along 1, so
// that NU12/E1 = NU21/E2.
struct Orthotropic {
    double E1 = 0, E2 = 0, E3 = 0, NU12 = 0, NU13 = 0, NU23 = 0, G12 = 0, ANGLE = 0;
};

// The loads of a load case beyond the base case, as read: a later record of
// a node replaces an earlier one where they are applied, as in the FORCES
// section. The prescribed values fill the supports' pattern, which every
// case shares (flags only where the SUPPORTS section prescribes).
struct NodeForce {
    int N;
    double FX, FY;
};
struct NodeDisplacement {
    int N, FLX, FLY;
    double UX, UY;
};
struct NodeTemperature {
    int N;
    double DT;
};

struct LoadCase {
    std::string name;  // empty for a model's one unnamed case
    // The base case (the first) takes its forces, prescribed values and
    // acceleration from the main sections (FNODE, UBAR, ACC, GX, GY), so
    // these three stay empty for it.
    std::vector<NodeForce> forces;
    double ACC = 0.0, GX = 0.0, GY = 0.0;
    std::vector<NodeDisplacement> displacements;
    // Nodal temperature changes, for every case.
    std::vector<NodeTemperature> temperatures;
};

// A linear combination of load cases: case index (0-based) and factor.
struct Combination {
    std::string name;
    std::vector<std::pair<int, double>> terms;
};

// A table with R rows (first index, fastest) and a model-sized number of columns.
template <class T, int R>
struct Table {
    std::vector<T> v;
    int cols = 0;
    void size_to(int ncols, T fill = T{}) {
        cols = ncols;
        v.assign(static_cast<std::size_t>(R) * static_cast<std::size_t>(ncols), fill);
    }
    T& operator()(int i, int j) { return v[static_cast<std::size_t>(j - 1) * R + (i - 1)]; }
    const T& operator()(int i, int j) const { return v[static_cast<std::size_t>(j - 1) * R + (i - 1)]; }
};

// A one-index table, 1-based.
template <class T>
struct Column {
    std::vector<T> v;
    void size_to(int n, T fill = T{}) { v.assign(static_cast<std::size_t>(n), fill); }
    T& operator()(int i) { return v[static_cast<std::size_t>(i - 1)]; }
    const T& operator()(int i) const { return v[static_cast<std::size_t>(i - 1)]; }
};

struct Model {
    // Counters.
    int NNODES = 0;
    int NELEMS = 0;
    int NMAT = 0;
    int NVINC = 0;
    int NFORZE = 0;

    std::string TITLE;  // 72 characters

    // Nodes 1..NNODES.
    Table<double, 3> COORD;
    Table<double, 2> FNODE;
    Table<double, 2> UBAR;
    Table<double, 2> SPRING;

    // Elements 1..NELEMS: node numbers (slots past the element's nodes are 0),
    // kind, material and Gauss points per direction.
    Table<int, MAX_ELEMENT_NODES> CONNEC;
    Column<int> ELTYPE;
    Column<int> ELMAT;
    Column<int> NPGAUSS;

    // Materials 1..MAXMAT: a material line above NMAT is stored as well.
    // PROPS rows: E, NU, DENS, THICK.
    Table<double, 4> PROPS;
    Column<int> ANTYPE;

    // Inertial load.
    double ACC = 0.0;
    double GX = 0.0;
    double GY = 0.0;

    // What the sections after the acceleration record add. Without them the
    // model has its one unnamed case, no combination, and every material is
    // isotropic without thermal expansion.
    // The load cases: the base case first (the main sections' loads).
    std::vector<LoadCase> cases{LoadCase{}};
    std::vector<Combination> combinations;
    // Materials 1..MAXMAT, sized when an expansion or orthotropic record is
    // read: the coefficient of thermal expansion (0 for none), and the
    // orthotropic constants of the materials that have them.
    Column<double> ALPHA;
    Column<char> IS_ORTHO;
    std::vector<Orthotropic> ORTHO;

    // The node tables for NNODES nodes and the element tables for NELEMS
    // elements, all zero; sized once the counts have been accepted.
    void size_node_tables() {
        COORD.size_to(NNODES);
        FNODE.size_to(NNODES);
        UBAR.size_to(NNODES);
        SPRING.size_to(NNODES);
    }
    void size_element_tables() {
        CONNEC.size_to(NELEMS);
        ELTYPE.size_to(NELEMS);
        ELMAT.size_to(NELEMS);
        NPGAUSS.size_to(NELEMS);
    }

    int neq() const { return 2 * NNODES; }
    // The number of nodes of element e.
    int nodes_of(int e) const { return ELTYPE(e); }

    // The properties of material m.
    double E(int m) const { return PROPS(1, m); }
    double NU(int m) const { return PROPS(2, m); }
    double DENS(int m) const { return PROPS(3, m); }
    double THICK(int m) const { return PROPS(4, m); }
    double alpha(int m) const { return ALPHA.v.empty() ? 0.0 : ALPHA(m); }
    bool orthotropic(int m) const { return !IS_ORTHO.v.empty() && IS_ORTHO(m); }
    const Orthotropic& ortho(int m) const { return ORTHO[static_cast<std::size_t>(m - 1)]; }
    // Several cases, or named ones: the report heads each case's results.
    bool named_cases() const { return cases.size() > 1 || !cases[0].name.empty(); }

    Model() {
        PROPS.size_to(MAXMAT);
        ANTYPE.size_to(MAXMAT);
    }
};

}  // namespace planefe

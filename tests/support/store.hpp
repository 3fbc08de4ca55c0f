// Models filled in the store directly and solved through the library, for
// the tests of the elements against mechanics; and structured meshes of
// quadratic elements on a mapped block.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "fem/assembly.hpp"
#include "fem/element_kinds.hpp"
#include "fem/loads.hpp"
#include "fem/supports.hpp"

namespace support {

struct Element {
    std::vector<int> nodes;  // 3, 4, 6, 8 or 9, corners counter-clockwise
    int npg = 2;
};

struct Mesh {
    std::vector<std::array<double, 2>> xy;  // node n at index n - 1
    std::vector<Element> elems;
};

struct Material {
    int antype = 1;
    double E = 1.0, nu = 0.3, thick = 1.0;
};

// The model of a mesh with one material, every direction free, no load.
inline void fill(planefe::Model& M, const Mesh& mesh, const Material& mat) {
    using namespace planefe;
    M.NNODES = static_cast<int>(mesh.xy.size());
    M.NELEMS = static_cast<int>(mesh.elems.size());
    M.NMAT = 1;
    M.size_node_tables();
    M.UBAR.size_to(M.NNODES, FREE);
    for (int n = 1; n <= M.NNODES; ++n) {
        M.COORD(1, n) = mesh.xy[static_cast<std::size_t>(n - 1)][0];
        M.COORD(2, n) = mesh.xy[static_cast<std::size_t>(n - 1)][1];
    }
    M.size_element_tables();
    for (int e = 1; e <= M.NELEMS; ++e) {
        const Element& el = mesh.elems[static_cast<std::size_t>(e - 1)];
        for (std::size_t k = 0; k < el.nodes.size(); ++k) M.CONNEC(static_cast<int>(k) + 1, e) = el.nodes[k];
        M.ELTYPE(e) = static_cast<int>(el.nodes.size());
        M.ELMAT(e) = 1;
        M.NPGAUSS(e) = el.npg;
    }
    M.PROPS(1, 1) = mat.E;
    M.PROPS(2, 1) = mat.nu;
    M.PROPS(3, 1) = 0.0;
    M.PROPS(4, 1) = mat.thick;
    M.ANTYPE(1) = mat.antype;
}

// Assembly; returns the element warnings.
inline std::string assemble(planefe::Problem& P) {
    std::FILE* warn = std::tmpfile();
    planefe::ASSEMBLE(P.M, *P.K, P.W, P.R, warn);
    std::string text;
    std::rewind(warn);
    for (int c = std::fgetc(warn); c != EOF; c = std::fgetc(warn)) text += static_cast<char>(c);
    std::fclose(warn);
    return text;
}

// Assembly, load vector, supports and solution; returns the element warnings.
inline std::string solve(planefe::Problem& P) {
    using namespace planefe;
    std::string text = assemble(P);
    load_cases(P);
    SOLVE_RUN(P.dense);
    return text;
}

// The largest f(e, p) over every integration point p of every element e.
template <class F>
double largest_over_points(const planefe::Problem& P, const F& f) {
    double m = 0.0;
    for (int e = 1; e <= P.M.NELEMS; ++e)
        for (int p = 1; p <= planefe::points_of(P.M, e); ++p) m = std::max(m, f(e, p));
    return m;
}

// A block of nx x ny cells of quadratic elements over the map (s, t) in
// [0, 1]^2 -> (x, y), cell (i, j) of kind_of(i, j) nodes: 6 splits the cell
// into two triangles along its straight diagonal from corner 1 to corner 3;
// 8 and 9 make it one quadrilateral. The other nodes lie at the map of the
// grid of half cells, so that edges follow the map's curves; grid point (i, j), i = 0..2 nx
// along s and j = 0..2 ny along t, is node(i, j) of the mesh, 0 for the
// centre of an eight-node cell, which has no node.
struct Block {
    Mesh mesh;
    int nx = 0, ny = 0;
    std::vector<int> ids;  // (2 nx + 1) x (2 ny + 1)
    int node(int i, int j) const { return ids[static_cast<std::size_t>(j) * (2 * nx + 1) + i]; }
};

inline Block quadratic_block(int nx, int ny, const std::function<int(int, int)>& kind_of, int npg,
                             const std::function<std::array<double, 2>(double, double)>& map) {
    Block b;
    b.nx = nx;
    b.ny = ny;
    b.ids.assign(static_cast<std::size_t>(2 * nx + 1) * (2 * ny + 1), 0);
    for (int j = 0; j <= 2 * ny; ++j)
        for (int i = 0; i <= 2 * nx; ++i) {
            if (i % 2 == 1 && j % 2 == 1 && kind_of(i / 2, j / 2) == 8) continue;
            b.mesh.xy.push_back(map(static_cast<double>(i) / (2 * nx), static_cast<double>(j) / (2 * ny)));
            b.ids[static_cast<std::size_t>(j) * (2 * nx + 1) + i] = static_cast<int>(b.mesh.xy.size());
        }
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            auto n = [&](int di, int dj) { return b.node(2 * i + di, 2 * j + dj); };
            int kind = kind_of(i, j);
            if (kind == 6) {
                // The diagonal is straight, its mid-side node in its middle,
                // as a mesher places it.
                auto& c = b.mesh.xy[static_cast<std::size_t>(n(1, 1) - 1)];
                const auto &p = b.mesh.xy[static_cast<std::size_t>(n(0, 0) - 1)],
                           &q = b.mesh.xy[static_cast<std::size_t>(n(2, 2) - 1)];
                c = {(p[0] + q[0]) / 2, (p[1] + q[1]) / 2};
                b.mesh.elems.push_back({{n(0, 0), n(2, 0), n(2, 2), n(1, 0), n(2, 1), n(1, 1)}, npg});
                b.mesh.elems.push_back({{n(0, 0), n(2, 2), n(0, 2), n(1, 1), n(1, 2), n(0, 1)}, npg});
            } else {
                Element el{{n(0, 0), n(2, 0), n(2, 2), n(0, 2), n(1, 0), n(2, 1), n(1, 2), n(0, 1)}, npg};
                if (kind == 9) el.nodes.push_back(n(1, 1));
                b.mesh.elems.push_back(el);
            }
        }
    return b;
}

inline Block quadratic_block(int nx, int ny, int kind, int npg,
                             const std::function<std::array<double, 2>(double, double)>& map) {
    return quadratic_block(nx, ny, [kind](int, int) { return kind; }, npg, map);
}

// A block of nx x ny cells of any kind over the map, numbered as
// quadratic_block numbers its nodes: on the grid of half cells, whose odd
// points have no node for the linear kinds; a cell of 3 nodes is two
// triangles split as the six-node cells are.
inline Block any_block(int nx, int ny, int kind, int npg,
                       const std::function<std::array<double, 2>(double, double)>& map) {
    if (kind != 3 && kind != 4) return quadratic_block(nx, ny, kind, npg, map);
    Block b;
    b.nx = nx;
    b.ny = ny;
    b.ids.assign(static_cast<std::size_t>(2 * nx + 1) * (2 * ny + 1), 0);
    for (int j = 0; j <= 2 * ny; j += 2)
        for (int i = 0; i <= 2 * nx; i += 2) {
            b.mesh.xy.push_back(map(static_cast<double>(i) / (2 * nx), static_cast<double>(j) / (2 * ny)));
            b.ids[static_cast<std::size_t>(j) * (2 * nx + 1) + i] = static_cast<int>(b.mesh.xy.size());
        }
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            auto n = [&](int di, int dj) { return b.node(2 * i + di, 2 * j + dj); };
            if (kind == 4) {
                b.mesh.elems.push_back({{n(0, 0), n(2, 0), n(2, 2), n(0, 2)}, npg});
            } else {
                b.mesh.elems.push_back({{n(0, 0), n(2, 0), n(2, 2)}, npg});
                b.mesh.elems.push_back({{n(0, 0), n(2, 2), n(0, 2)}, npg});
            }
        }
    return b;
}

// The consistent nodal forces of a traction varying linearly along the
// three-node edge a-m-b of length h, with values ta at a and tb at b.
inline std::array<double, 3> edge_forces(double h, double ta, double tb) {
    return {h * ta / 6.0, h * (ta + tb) / 3.0, h * tb / 6.0};
}

}  // namespace support

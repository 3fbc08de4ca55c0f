// Generated model files, for the tests and the benchmark: a grid of unit
// cells clamped along x = 0 and loaded at its far top corner, with the
// variations the tests need.
#pragma once

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace support {

enum class Clamp {
    edge,   // one constraint record per node of the edge x = 0
    three,  // only its bottom, middle and top nodes
    none,
};

struct Grid {
    int nx = 4, ny = 3;     // cells along x and y
    std::string title;      // empty: "Grid NX x NY"
    // Node (i, j) at (x0 + i + skew_x j, j + skew_y i, z_wave ((i + j) % 3)):
    // a triangle's area is that of the triangle in space.
    double x0 = 0.0, skew_x = 0.0, skew_y = 0.0, z_wave = 0.0;
    bool triangles = false;   // each cell split into two triangles
    int npg = 2;              // Gauss points per direction
    int clockwise_every = 0;  // every k-th element numbered clockwise
    bool orphan = false;      // a node in the middle of the numbering that no element uses
    int antype = 1;
    std::string props = "1000.0 0.3 1.0 0.5";  // E NU DENS THICK of material 1
    Clamp clamp = Clamp::edge;
    bool prescribed = false;  // the top clamped node moved by 0.001 in x
    bool springs = false;     // springs on every other node of the far edge
    std::string force = "0.0 -1.0";  // FX FY at the far top corner
    std::string acc = "0.0 0.0 1.0";  // ACC CX CY
};

// A coordinate as the model file holds it: whole numbers as "3.0", others to 17 digits.
inline std::string coordinate(double v) {
    char text[32];
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        std::snprintf(text, sizeof text, "%.0f.0", v);
    else
        std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

inline std::string grid_model(const Grid& g) {
    std::ostringstream s;
    int nodes = (g.nx + 1) * (g.ny + 1);
    int mid = nodes / 2 + 1;
    auto node = [&](int i, int j) {
        int k = j * (g.nx + 1) + i + 1;
        return g.orphan && k >= mid ? k + 1 : k;
    };
    if (g.title.empty())
        s << "Grid " << g.nx << " x " << g.ny;
    else
        s << g.title;
    s << "\nNODES\n" << nodes + (g.orphan ? 1 : 0) << "\n";
    for (int j = 0; j <= g.ny; ++j)
        for (int i = 0; i <= g.nx; ++i)
            s << node(i, j) << " " << coordinate(g.x0 + i + g.skew_x * j) << " " << coordinate(j + g.skew_y * i) << " "
              << coordinate(g.z_wave * ((i + j) % 3)) << "\n";
    if (g.orphan) s << mid << " 0.5 0.5 0.0\n";

    std::vector<std::vector<int>> els;
    for (int j = 0; j < g.ny; ++j)
        for (int i = 0; i < g.nx; ++i) {
            int a = node(i, j), b = node(i + 1, j), c = node(i + 1, j + 1), d = node(i, j + 1);
            if (g.triangles) {
                els.push_back({a, b, c});
                els.push_back({a, c, d});
            } else {
                els.push_back({a, b, c, d});
            }
        }
    s << "ELEMENTS\n" << els.size() << "\n";
    for (std::size_t e = 0; e < els.size(); ++e) {
        std::vector<int> n = els[e];
        if (g.clockwise_every && e % static_cast<std::size_t>(g.clockwise_every) == 0) std::swap(n[1], n.back());
        s << e + 1 << " " << n.size() << " 1 " << g.npg << "\n";
        for (std::size_t k = 0; k < n.size(); ++k) s << (k ? " " : "") << n[k];
        s << "\n";
    }
    s << "MATERIALS\n1 " << g.antype << " " << g.props << "\n";

    std::vector<int> rows;
    if (g.clamp == Clamp::edge)
        for (int j = 0; j <= g.ny; ++j) rows.push_back(j);
    if (g.clamp == Clamp::three) rows = {0, g.ny / 2, g.ny};
    std::vector<std::string> sup;
    for (int j : rows)
        sup.push_back(std::to_string(node(0, j)) + " 1\n1 1 " + (g.prescribed && j == g.ny ? "0.001" : "0.0") +
                      " 0.0\n");
    if (g.springs)
        for (int j = 0; j <= g.ny; j += 2) sup.push_back(std::to_string(node(g.nx, j)) + " 2\n350.0 125.5\n");
    s << "SUPPORTS\n" << sup.size() << "\n";
    for (const std::string& t : sup) s << t;
    s << "FORCES\n1\n" << node(g.nx, g.ny) << " " << g.force << "\n";
    s << "ACCELERATION\n" << g.acc << "\n";
    return s.str();
}

// The benchmarks' cantilever of nx x ny quadrilaterals clamped at x = 0,
// loaded at the far top corner: steel in millimetres, its own weight and a
// force of 100. With more than one load case, each further case is a force at
// another node of the top edge, every other one with an acceleration along x.
inline std::string bench_cantilever(int nx, int ny, int cases = 1) {
    Grid g;
    g.nx = nx;
    g.ny = ny;
    g.title = "Bench " + std::to_string(nx) + " x " + std::to_string(ny);
    g.props = "2.1E5 0.3 7.8E-9 1.0";
    g.force = "0.0 -100.0";
    g.acc = "9810.0 0.0 -1.0";
    std::string s = grid_model(g);
    for (int c = 1; c < cases; ++c) {
        int node = ny * (nx + 1) + c * nx / cases + 1;
        s += "*CASE c" + std::to_string(c) + "\n*FORCES\n1\n" + std::to_string(node) + " " + std::to_string(10 * c) +
             ".0 -50.0\n";
        if (c % 2) s += "*ACCELERATION\n9810.0 1.0 0.0\n";
    }
    return s;
}

// The tests' cantilever of nx x ny quadrilaterals.
inline std::string grid(int nx, int ny, int npg = 2, int antype = 1, bool three_supports = false) {
    Grid g;
    g.nx = nx;
    g.ny = ny;
    g.npg = npg;
    g.antype = antype;
    g.clamp = three_supports ? Clamp::three : Clamp::edge;
    return grid_model(g);
}

}  // namespace support

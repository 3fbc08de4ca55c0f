// Small model files for the tests.
#pragma once

#include <sstream>
#include <string>

namespace models {

// A cantilever of nx x ny unit quadrilaterals, clamped at x = 0 (one
// constraint record per node of that edge, or only the bottom, middle and top
// nodes when `three_supports`), one force at the far top corner.
inline std::string grid(int nx, int ny, int npg = 2, int antype = 1, bool three_supports = false) {
    std::ostringstream s;
    s << "Grid " << nx << " x " << ny << "\nNODES\n" << (nx + 1) * (ny + 1) << "\n";
    auto node = [&](int i, int j) { return j * (nx + 1) + i + 1; };
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) s << node(i, j) << " " << i << ".0 " << j << ".0 0.0\n";
    s << "ELEMENTS\n" << nx * ny << "\n";
    int e = 0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            s << ++e << " 4 1 " << npg << "\n"
              << node(i, j) << " " << node(i + 1, j) << " " << node(i + 1, j + 1) << " " << node(i, j + 1) << "\n";
        }
    s << "MATERIALS\n1 " << antype << " 1000.0 0.3 1.0 0.5\n";
    if (three_supports) {
        s << "SUPPORTS\n3\n";
        for (int j : {0, ny / 2, ny}) s << node(0, j) << " 1\n1 1 0.0 0.0\n";
    } else {
        s << "SUPPORTS\n" << ny + 1 << "\n";
        for (int j = 0; j <= ny; ++j) s << node(0, j) << " 1\n1 1 0.0 0.0\n";
    }
    s << "FORCES\n1\n" << node(nx, ny) << " 0.0 -1.0\n";
    s << "ACCELERATION\n0.0 0.0 1.0\n";
    return s.str();
}

}  // namespace models

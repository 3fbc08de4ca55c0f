// Benchmark of the element routines: assembly (MATERIAL_D, the element
// routine with its scratch records, SCATTER_KE) and stress recovery
// (GAUSS_POINT_RESULTS) of square meshes of about the same number of nodes
// for each element kind. The global system is a sink that only sums what it
// is given, so that models far beyond the dense capacities can be measured
// and the solver plays no part.
//
//   build/bench/planefe_bench_elements [NODES] [REPEATS]   (default 1000000 3)
//
// Per kind it prints the elements, nodes, points, the median wall time of
// assembly and of recovery over the repeats, per element and per node, and
// the ratio of each kind's assembly time to the four-node mesh's.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "fem/assembly.hpp"
#include "fem/element_kinds.hpp"
#include "fem/results.hpp"
#include "support/store.hpp"

namespace {

using namespace planefe;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A system that keeps nothing but a sum of its entries, so that no addition
// can be left out.
struct SinkSystem : GlobalSystem {
    double sum = 0.0;
    long entries = 0;
    void clear(const Model& M) override { FGLOB.assign(static_cast<std::size_t>(M.neq()), 0.0); }
    void add_element(const Model& M, int e, const double* KE, int ld) override {
        int nedof = 2 * M.nodes_of(e);
        for (int j = 0; j < nedof; ++j)
            for (int i = 0; i < nedof; ++i) {
                sum += KE[static_cast<std::size_t>(j) * static_cast<std::size_t>(ld) + i];
                entries += i ^ j;
            }
    }
    void add_diagonal(int i, double v) override {
        sum += v;
        entries += i;
    }
    std::vector<std::pair<int, double>> row(int) const override { return {}; }
    void solve() override { IERR = 1; }
    void release() override {}
};

// n x n cells of the kind on the unit square; four-node cells straight from
// the grid, the quadratic ones from the block of the tests.
support::Mesh square_mesh(int kind, int n) {
    auto map = [](double s, double t) { return std::array<double, 2>{s, t}; };
    if (kind != QUAD) return support::quadratic_block(n, n, kind, 3, map).mesh;
    support::Mesh m;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) m.xy.push_back({static_cast<double>(i) / n, static_cast<double>(j) / n});
    auto id = [&](int i, int j) { return j * (n + 1) + i + 1; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) m.elems.push_back({{id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)}, 2});
    return m;
}

// The cells per side that give about `nodes` nodes.
int cells_for(int kind, double nodes) {
    double per_cell = kind == QUAD ? 1.0 : kind == QUAD8 ? 3.0 : 4.0;
    return std::max(1, static_cast<int>(std::lround(std::sqrt(nodes / per_cell))));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    double nodes = argc > 1 ? std::atof(argv[1]) : 1e6;
    int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    std::printf("%-22s %9s %9s %9s %10s %10s %9s %9s %9s\n", "elements", "count", "nodes", "points", "assembly",
                "recovery", "us/elem", "ns/node", "vs 4-node");
    double quad_assembly = 0.0;
    struct Kind {
        int kind;
        const char* name;
    };
    for (Kind k : {Kind{QUAD, "4-node, 2 x 2 points"}, Kind{QUAD8, "8-node, 3 x 3 points"},
                   Kind{QUAD9, "9-node, 3 x 3 points"}, Kind{TRIANGLE6, "6-node, 6 points"}}) {
        auto P = std::make_unique<Problem>();
        support::fill(P->M, square_mesh(k.kind, cells_for(k.kind, nodes)), {1, 2.1e5, 0.3, 1.0});
        const Model& M = P->M;
        SinkSystem K;
        std::vector<double> ta, tr;
        for (int r = 0; r < repeats; ++r) {
            double t0 = now();
            ASSEMBLE(M, K, P->W, P->R, stderr);
            double t1 = now();
            // A smooth displacement field to recover from.
            for (int n = 1; n <= M.NNODES; ++n) {
                K.F(2 * n - 1) = 1e-3 * M.COORD(2, n);
                K.F(2 * n) = 1e-3 * M.COORD(1, n) * M.COORD(1, n);
            }
            double t2 = now();
            GAUSS_POINT_RESULTS(M, K.rhs(0), nullptr, P->W, P->R);
            double t3 = now();
            ta.push_back(t1 - t0);
            tr.push_back(t3 - t2);
        }
        long points = 0;
        for (int e = 1; e <= M.NELEMS; ++e) points += points_of(M, e);
        double a = median(ta), rc = median(tr);
        if (k.kind == QUAD) quad_assembly = a;
        std::printf("%-22s %9d %9d %9ld %9.3fs %9.3fs %9.2f %9.1f %9.2f\n", k.name, M.NELEMS, M.NNODES, points, a, rc,
                    1e6 * a / M.NELEMS, 1e9 * a / M.NNODES, a / quad_assembly);
        if (K.sum == 12345.678) std::puts("");
    }
    return 0;
}

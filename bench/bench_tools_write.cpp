// The companion tools' writers on a synthetic solution of N x N
// quadrilaterals ((N+1)^2 nodes, 4 integration points each): the time and
// size of the saved results (the VTK grids) in each format, of reading them
// back, and of the pictures, without the analysis. Figures only, never a
// pass or fail.
// usage: planefe_bench_tools_write [N] [FOLDER]   (default 999: 10^6 nodes, /tmp)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "solution.hpp"
#include "output_files.hpp"
#include "plot.hpp"
#include "vtu.hpp"
#include "vtu_read.hpp"

using namespace planefe;
using namespace planefe::tools;

namespace {

// A square plate 100 x 100 held at x = 0 and y = 0, stretched in x: a smooth
// displacement and stress field, as a solution would give.
void synthetic(Solution& S, int n) {
    auto model = std::make_shared<Model>();
    Model& M = *model;
    S.M = model;
    M.TITLE = "synthetic plate, " + std::to_string(n) + " x " + std::to_string(n) + " quadrilaterals";
    M.NNODES = (n + 1) * (n + 1);
    M.NELEMS = n * n;
    M.NMAT = 1;
    M.size_node_tables();
    M.size_element_tables();
    M.PROPS(1, 1) = 210000.0;
    M.PROPS(2, 1) = 0.3;
    M.PROPS(4, 1) = 1.0;
    M.ANTYPE(1) = PLANE_STRESS;
    double h = 100.0 / n;
    std::size_t nn = static_cast<std::size_t>(M.NNODES);
    S.U.assign(2 * nn, 0.0);
    S.reactions.assign(2 * nn, 0.0);
    S.force.assign(2 * nn, 0.0);
    S.sig.assign(nn, {});
    S.eps.assign(nn, {});
    S.around.assign(nn, 4);
    S.point_material.assign(nn, 1);
    S.point_node.resize(nn);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            int k = j * (n + 1) + i + 1;
            double x = i * h, y = j * h;
            M.COORD(1, k) = x;
            M.COORD(2, k) = y;
            M.UBAR(1, k) = i == 0 ? 0.0 : FREE;
            M.UBAR(2, k) = j == 0 ? 0.0 : FREE;
            if (i == n) S.force[2 * static_cast<std::size_t>(k - 1)] = h * 100.0;
            std::size_t s = static_cast<std::size_t>(k - 1);
            S.U[2 * s] = 1e-3 * x * (1.0 + 0.1 * std::sin(y / 10.0));
            S.U[2 * s + 1] = -3e-4 * y;
            S.point_node[s] = k;
            S.sig[s] = {100.0 + 20.0 * std::sin(x / 15.0) * std::cos(y / 20.0), 10.0 * std::cos(x / 30.0), 5.0, 0.0};
            S.eps[s] = {S.sig[s][0] / 210000.0, -0.3 * S.sig[s][0] / 210000.0, 0.0, 0.0};
        }
    S.index_points(M.NNODES);
    S.AREA.size_to(M.NELEMS);
    S.VOLUME.size_to(M.NELEMS);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            int e = j * n + i + 1, a = j * (n + 1) + i + 1;
            M.ELTYPE(e) = QUAD;
            M.ELMAT(e) = 1;
            M.NPGAUSS(e) = 2;
            M.CONNEC(1, e) = a;
            M.CONNEC(2, e) = a + 1;
            M.CONNEC(3, e) = a + n + 2;
            M.CONNEC(4, e) = a + n + 1;
            S.AREA(e) = h * h;
            S.VOLUME(e) = h * h;
            for (int p = 1; p <= 4; ++p) {
                GaussPoint g;
                g.e = e;
                g.p = p;
                g.type = PLANE_STRESS;
                g.X = (i + (p == 2 || p == 4 ? 0.79 : 0.21)) * h;
                g.Y = (j + (p >= 3 ? 0.79 : 0.21)) * h;
                g.sig[0] = 100.0;
                g.eps[0] = 1e-3;
                g.vm = 100.0;
                S.gauss.push_back(g);
            }
        }
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 999;
    std::string dir = argc > 2 ? argv[2] : "/tmp";
    Solution A;
    synthetic(A, n);
    std::printf("%d nodes, %d elements, %zu integration points\n", A.M->NNODES, A.M->NELEMS, A.gauss.size());
    const struct {
        const char* name;
        VtuFormat f;
    } formats[] = {{"raw", VtuFormat::RAW}, {"base64", VtuFormat::BASE64}, {"ascii", VtuFormat::ASCII}};
    for (const auto& fm : formats) {
        // The forming of the data alone, into /dev/null, then the files.
        auto t0 = std::chrono::steady_clock::now();
        write_files({"/dev/null", "/dev/null"},
                    {[&](std::FILE* f) { return write_vtu_mesh(A, fm.f, f); },
                     [&](std::FILE* f) { return write_vtu_gauss(A, fm.f, f); }});
        std::printf("vtu %-6s %6.2f s  to /dev/null\n", fm.name, seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        std::string stem = dir + "/bench_tools_" + fm.name;
        write_files({stem + ".vtu", stem + "_gauss.vtu"},
                    {[&](std::FILE* f) { return write_vtu_mesh(A, fm.f, f); },
                     [&](std::FILE* f) { return write_vtu_gauss(A, fm.f, f); }});
        double t = seconds_since(t0);
        std::printf("vtu %-6s %6.2f s  %8.1f MB + %8.1f MB\n", fm.name, t,
                    std::filesystem::file_size(stem + ".vtu") / 1e6, std::filesystem::file_size(stem + "_gauss.vtu") / 1e6);
        // What planefe-plot and planefe-summary do first: the mesh grid read back.
        t0 = std::chrono::steady_clock::now();
        Solution back;
        read_vtu_mesh(stem + ".vtu", back);
        std::printf("vtu %-6s %6.2f s  read back\n", fm.name, seconds_since(t0));
    }
    for (const char* ext : {"png", "svg", "pdf"}) {
        PlotOptions opt;
        std::string path = dir + "/bench_tools_plot." + ext;
        auto t0 = std::chrono::steady_clock::now();
        write_picture(A, opt, path);
        std::printf("plot %-5s %6.2f s  %8.1f MB\n", ext, seconds_since(t0), std::filesystem::file_size(path) / 1e6);
    }
    return 0;
}

#include "analysis.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "io/errors.hpp"
#include "io/fpe.hpp"
#include "tool_error.hpp"
#include "app/write_report.hpp"

namespace planefe::tools {
namespace {

// The corners of the quadrilateral in natural coordinates, node 1 to 4.
constexpr double CORNER[4][2] = {{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}};

// Adds one element's stresses at its nodes: a quadrilateral's n x n points
// are fitted by the bilinear least-squares field (exact extrapolation for
// 2 x 2), which is then evaluated at the corners; one point is constant.
void extrapolate(Analysis& A, int e, const GaussPoint* pts, int n, const double* xg) {
    Model& M = A.S->M;
    bool triangle = M.CONNEC(4, e) == 0;
    int nn = triangle ? 3 : 4;
    double s2 = 0.0;
    for (int i = 0; i < n; ++i) s2 += xg[i] * xg[i];
    for (int k = 0; k < nn; ++k) {
        double v[4] = {};
        if (triangle || n == 1) {
            for (int c = 0; c < 4; ++c) v[c] = pts[0].sig[c];
        } else {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    double w = (1.0 / n + CORNER[k][0] * xg[i] / s2) * (1.0 / n + CORNER[k][1] * xg[j] / s2);
                    for (int c = 0; c < 4; ++c) v[c] += w * pts[i * n + j].sig[c];
                }
        }
        std::size_t N = static_cast<std::size_t>(M.CONNEC(k + 1, e) - 1);
        for (int c = 0; c < 4; ++c) A.nodal_sig[N][c] += v[c];
        A.nodal_count[N] += 1;
    }
}

void derive(Analysis& A) {
    Model& M = A.S->M;
    std::size_t nodes = static_cast<std::size_t>(M.NNODES);
    A.nodal_sig.assign(nodes, {0.0, 0.0, 0.0, 0.0});
    A.nodal_count.assign(nodes, 0);
    A.nodal_vm.assign(nodes, 0.0);
    std::size_t first = 0;
    GAUSS_POINT_RESULTS(
        M,
        [&](int e, int p, double X, double Y) {
            int type = M.ANTYPE(M.ELMAT(e));
            if (type < 1 || type > 3) return;  // the report prints no line for it
            GaussPoint g;
            g.e = e;
            g.p = p;
            g.type = type;
            g.X = X;
            g.Y = Y;
            for (int c = 0; c < 4; ++c) {
                g.eps[c] = M.EPSV(c + 1, p, e);
                g.sig[c] = M.SIGV(c + 1, p, e);
            }
            g.vm = von_mises(g.sig);
            A.gauss.push_back(g);
        },
        [&](int e) {
            if (A.gauss.size() > first) {
                int n = M.CONNEC(4, e) == 0 ? 1 : M.NPGAUSS(e);
                extrapolate(A, e, &A.gauss[first], n, M.XG);
            }
            first = A.gauss.size();
        });
    for (std::size_t n = 0; n < nodes; ++n) {
        if (A.nodal_count[n] == 0) continue;
        for (double& c : A.nodal_sig[n]) c /= A.nodal_count[n];
        A.nodal_vm[n] = von_mises(A.nodal_sig[n].data());
    }
    A.reactions = REACTIONS(M);
    // The inverse is not needed by any tool; its block is the bulk of the memory.
    decltype(M.KGLOB)().swap(M.KGLOB);
}

}  // namespace

double von_mises(const double s[4]) {
    double a = s[0] - s[1], b = s[1] - s[3], c = s[3] - s[0];
    return std::sqrt((a * a + b * b + c * c) / 2.0 + 3.0 * (s[2] * s[2]));
}

double ux(const Analysis& A, int n) { return A.S->M.FGLOB[static_cast<std::size_t>(2 * n - 2)]; }
double uy(const Analysis& A, int n) { return A.S->M.FGLOB[static_cast<std::size_t>(2 * n - 1)]; }

std::optional<int> analyse(const std::string& path, Analysis& A) {
    A.S = std::make_unique<Session>();
    Session& S = *A.S;
    S.con.in = stdin;
    S.con.out = stdout;
    S.err = stderr;
    std::optional<int> early = run_steps(S, true, [&] {
        std::string why;
        if (!S.input.open(path, why)) throw IoError{E_OPEN, "OPEN", path, "the input file cannot be opened: " + why};
        ANALYSE(S);
        if (S.M.IERR != 2) derive(A);
    });
    if (early) return early;
    S.con.finish();
    if (S.M.IERR == 2) return 2;
    return std::nullopt;
}

void write_file(const std::string& path, const std::string& text) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
        // A device or a pipe is written directly; a rename would replace it.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (f) ok = std::fclose(f) == 0 && ok;
        if (!ok) throw ToolError(path + ": the file cannot be written");
        return;
    }
    // Written beside the target and renamed over it: a failed write leaves
    // the old file as it was.
    std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) throw ToolError(path + ": the file cannot be written");
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw ToolError(path + ": the file cannot be written");
    }
}

}  // namespace planefe::tools

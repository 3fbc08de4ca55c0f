#include "analysis.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "fem/gauss.hpp"
#include "io/errors.hpp"
#include "solver/solve_gj.hpp"
#include "tool_error.hpp"

namespace planefe::tools {
namespace {

// The corners of the quadrilateral in natural coordinates, node 1 to 4.
constexpr double CORNER[4][2] = {{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}};

// Adds one element's stresses at its nodes: a quadrilateral's n x n points
// are fitted by the bilinear least-squares field (exact extrapolation for
// 2 x 2), which is then evaluated at the corners; one point is constant.
void extrapolate(Analysis& A, int e, const GaussPoint* pts, int n, const double* xg) {
    const Model& M = A.P->M;
    bool triangle = M.nodes_of(e) == TRIANGLE;
    int nn = M.nodes_of(e);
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

// The results at the points, their nodal averages and the reactions, each
// element's figures derived as soon as its points are recovered.
void derive(Analysis& A) {
    Problem& P = *A.P;
    const Model& M = P.M;
    std::size_t nodes = static_cast<std::size_t>(M.NNODES);
    A.nodal_sig.assign(nodes, {0.0, 0.0, 0.0, 0.0});
    A.nodal_count.assign(nodes, 0);
    A.nodal_vm.assign(nodes, 0.0);
    recover(P, [&](int e) {
        bool triangle = M.nodes_of(e) == TRIANGLE;
        int type = M.ANTYPE(M.ELMAT(e));
        if (type < PLANE_STRESS || type > AXISYMMETRIC) return;  // the report prints no line for it
        std::size_t first = A.gauss.size();
        for (int p = 1; p <= points_of(M, e); ++p) {
            GaussPoint g;
            g.e = e;
            g.p = p;
            g.type = type;
            g.X = P.R.XP(p, e);
            g.Y = P.R.YP(p, e);
            for (int c = 0; c < 4; ++c) {
                g.eps[c] = P.R.EPSV(c + 1, p, e);
                g.sig[c] = P.R.SIGV(c + 1, p, e);
            }
            g.vm = von_mises(g.sig);
            A.gauss.push_back(g);
        }
        if (A.gauss.size() > first) {
            int n = triangle ? 1 : M.NPGAUSS(e);
            // The same rule as the recovery's, for the fit.
            double xg[16] = {}, wg[16] = {};
            if (!triangle) GAUSS_LEGENDRE(-1.0, 1.0, xg, wg, n);
            extrapolate(A, e, &A.gauss[first], n, xg);
        }
    });
    for (std::size_t n = 0; n < nodes; ++n) {
        if (A.nodal_count[n] == 0) continue;
        for (double& c : A.nodal_sig[n]) c /= A.nodal_count[n];
        A.nodal_vm[n] = von_mises(A.nodal_sig[n].data());
    }
    A.reactions = P.R.reactions;
    // No tool needs the matrix; it is the bulk of the memory.
    P.K->release();
}

}  // namespace

double von_mises(const double s[4]) {
    double a = s[0] - s[1], b = s[1] - s[3], c = s[3] - s[0];
    return std::sqrt((a * a + b * b + c * c) / 2.0 + 3.0 * (s[2] * s[2]));
}

double ux(const Analysis& A, int n) { return A.P->K->F(2 * n - 1); }
double uy(const Analysis& A, int n) { return A.P->K->F(2 * n); }

std::optional<int> analyse(const std::string& path, Analysis& A) {
    A.P = std::make_unique<Problem>();
    Problem& P = *A.P;
    Files S;
    S.con.in = stdin;
    S.con.out = stdout;
    S.err = stderr;
    std::optional<int> early = run_steps(S, P.M, true, [&] {
        std::string why;
        if (!S.input.open(path, why)) throw IoError{E_OPEN, "OPEN", path, "the input file cannot be opened: " + why};
        read_model(S, P);
        // Nodal stresses and pictures of quadratic elements are not drawn yet.
        for (int e = 1; e <= P.M.NELEMS; ++e)
            if (quadratic_kind(P.M.nodes_of(e))) {
                S.con.finish();
                throw ToolError(path + ": element " + std::to_string(e) + " has " +
                                std::to_string(P.M.nodes_of(e)) +
                                " nodes; the companion tools take elements of 3 and 4 nodes only");
            }
        assemble(S, P);
        solve(S, P);
        if (P.K->IERR != IERR_SINGULAR) derive(A);
    });
    if (early) return early;
    S.con.finish();
    if (P.K->IERR == IERR_SINGULAR) return 2;
    return std::nullopt;
}

void write_file(const std::string& path, const std::string& text) {
    write_files({path}, {[&](std::FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); }});
}

void write_files(const std::vector<std::string>& paths, const std::vector<FileBody>& bodies) {
    std::vector<std::string> done;  // temporary files complete so far
    auto fail = [&](const std::string& path) {
        for (const std::string& t : done) std::remove(t.c_str());
        throw ToolError(path + ": the file cannot be written");
    };
    std::vector<bool> direct(paths.size());
    for (std::size_t k = 0; k < paths.size(); ++k) {
        std::error_code ec;
        direct[k] = std::filesystem::exists(paths[k], ec) && !std::filesystem::is_regular_file(paths[k], ec);
        // A device or a pipe is written directly; a rename would replace it.
        std::string target = direct[k] ? paths[k] : paths[k] + ".tmp";
        std::FILE* f = std::fopen(target.c_str(), "wb");
        if (!f) fail(paths[k]);
        std::vector<char> buffer(1 << 20);
        std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
        bool ok = bodies[k](f);
        ok = std::fclose(f) == 0 && ok;
        if (!direct[k]) done.push_back(target);
        if (!ok) fail(paths[k]);
    }
    std::size_t t = 0;
    for (std::size_t k = 0; k < paths.size(); ++k) {
        if (direct[k]) continue;
        if (std::rename(done[t].c_str(), paths[k].c_str()) != 0) {
            done.erase(done.begin(), done.begin() + static_cast<std::ptrdiff_t>(t));
            fail(paths[k]);
        }
        ++t;
    }
}

}  // namespace planefe::tools

#include "analysis.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "fem/gauss.hpp"
#include "fem/quadratic.hpp"
#include "io/errors.hpp"
#include "io/output_file.hpp"
#include "platform/fpe.hpp"
#include "solver/solve_gj.hpp"
#include "platform/workers.hpp"
#include "tool_error.hpp"

namespace planefe::tools {
namespace {

// The corners of the quadrilateral in natural coordinates, node 1 to 4.
constexpr double CORNER[4][2] = {{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}};

// One element's stresses at its nodes, node k's handed to emit(k, v): a
// quadrilateral's n x n points are fitted by the bilinear least-squares field
// (exact extrapolation for 2 x 2), which is then evaluated at the corners;
// one point is constant.
template <class Emit>
void extrapolate(const Model& M, int e, const GaussPoint* pts, int n, const double* xg, const Emit& emit) {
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
        emit(k, v);
    }
}

// The least-squares fit of a polynomial of degree d (d < n) in one variable
// to values at the n points x: w[t][i] gives the fitted polynomial at t =
// -1, 0, 1 (index t) from the value at x[i]. Through the normal equations on
// the monomials 1, x, x^2, solved by elimination (d is at most 2).
void fit_1d(const double* x, int n, int d, double w[3][16]) {
    int m = d + 1;
    double G[3][3] = {}, inv[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < n; ++i)
        for (int a = 0; a < m; ++a)
            for (int b = 0; b < m; ++b) G[a][b] += std::pow(x[i], a) * std::pow(x[i], b);
    for (int c = 0; c < m; ++c) {
        double p = G[c][c];
        for (int b = 0; b < m; ++b) G[c][b] /= p, inv[c][b] /= p;
        for (int r = 0; r < m; ++r) {
            if (r == c) continue;
            double f = G[r][c];
            for (int b = 0; b < m; ++b) G[r][b] -= f * G[c][b], inv[r][b] -= f * inv[c][b];
        }
    }
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < n; ++i) {
            double v = 0.0;
            for (int a = 0; a < m; ++a)
                for (int b = 0; b < m; ++b) v += std::pow(t - 1.0, a) * inv[a][b] * std::pow(x[i], b);
            w[t][i] = v;
        }
}

// How a quadratic element's nodal stresses come from its integration
// points: W[k][p] is the share of point p's value in node k's.
//
// The quadrilaterals of 8 and 9 nodes with n x n points take the field of
// degree min(n - 1, 2) in each natural coordinate fitted to the points (for
// 3 x 3, the rule's own Lagrange field through its 9 points; for 2 x 2 the
// bilinear field of the four-node element; least squares for 4 x 4),
// evaluated at the nodes. The stresses of a rectangular or parallelogram
// element of 8 or 9 nodes lie in that biquadratic space, so that 3 x 3
// points give them back exactly at the nodes. The six-node triangle takes
// the linear field fitted to its six points by least squares: a
// straight-sided element's stress in the plane is linear, so that the fit
// is exact there, and the fit's smoothing spares the corners the overshoot
// that a quadratic field through the six interior points gives.
struct QuadraticRecovery {
    int nodes = 0, points = 0;
    double W[MAX_ELEMENT_NODES][16] = {};
};

QuadraticRecovery quadratic_recovery(int kind, int npg) {
    ElementWork work;
    QuadraticRecovery R;
    R.nodes = kind;
    R.points = QUADRATIC_RULE(kind, npg, work);
    if (kind == TRIANGLE6) {
        // Linear in the area coordinates (xi, eta) = (L2, L3).
        double G[3][3] = {}, inv[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        auto phi = [](double xi, double eta, int a) { return a == 0 ? 1.0 : a == 1 ? xi : eta; };
        for (int p = 0; p < R.points; ++p)
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) G[a][b] += phi(work.XIP[p], work.ETAP[p], a) * phi(work.XIP[p], work.ETAP[p], b);
        for (int c = 0; c < 3; ++c) {
            double piv = G[c][c];
            for (int b = 0; b < 3; ++b) G[c][b] /= piv, inv[c][b] /= piv;
            for (int r = 0; r < 3; ++r) {
                if (r == c) continue;
                double f = G[r][c];
                for (int b = 0; b < 3; ++b) G[r][b] -= f * G[c][b], inv[r][b] -= f * inv[c][b];
            }
        }
        const double at[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}};
        for (int k = 0; k < 6; ++k)
            for (int p = 0; p < R.points; ++p) {
                double v = 0.0;
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b)
                        v += phi(at[k][0], at[k][1], a) * inv[a][b] * phi(work.XIP[p], work.ETAP[p], b);
                R.W[k][p] = v;
            }
        return R;
    }
    double w[3][16];
    fit_1d(work.XG, npg, std::min(npg - 1, 2), w);
    // The nodes' natural coordinates as indices -1, 0, 1 -> 0, 1, 2.
    const int at[9][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 0}, {2, 1}, {1, 2}, {0, 1}, {1, 1}};
    for (int k = 0; k < kind; ++k)
        for (int i = 0; i < npg; ++i)
            for (int j = 0; j < npg; ++j) R.W[k][i * npg + j] = w[at[k][0]][i] * w[at[k][1]][j];
    return R;
}

// The recovery of each kind and rule, made when first needed.
const QuadraticRecovery& recovery_of(int kind, int npg) {
    static QuadraticRecovery table[10][5];
    QuadraticRecovery& R = table[kind][kind == TRIANGLE6 ? 0 : npg];
    if (R.nodes == 0) R = quadratic_recovery(kind, npg);
    return R;
}

template <class Emit>
void extrapolate_quadratic(const Model& M, int e, const GaussPoint* pts, const Emit& emit) {
    const QuadraticRecovery& R = recovery_of(M.nodes_of(e), M.NPGAUSS(e));
    for (int k = 0; k < R.nodes; ++k) {
        double v[4] = {};
        for (int p = 0; p < R.points; ++p)
            for (int c = 0; c < 4; ++c) v[c] += R.W[k][p] * pts[p].sig[c];
        emit(k, v);
    }
}

// Whether element e has lines in the report: points and nodal stresses.
bool reported(const Model& M, int e) {
    int type = M.ANTYPE(M.ELMAT(e));
    return type >= PLANE_STRESS && type <= AXISYMMETRIC && points_of(M, e) > 0;
}

// Element e's point records, from gauss[at] on, and its stresses at its
// nodes, each handed to emit(k, v).
template <class Emit>
void derive_element(Analysis& A, int e, std::size_t at, const double (&xg)[5][16], const Emit& emit) {
    const Problem& P = *A.P;
    const Model& M = P.M;
    int type = M.ANTYPE(M.ELMAT(e));
    for (int p = 1; p <= points_of(M, e); ++p) {
        GaussPoint& g = A.gauss[at + static_cast<std::size_t>(p - 1)];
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
    }
    if (quadratic_kind(M.nodes_of(e))) {
        extrapolate_quadratic(M, e, &A.gauss[at], emit);
        return;
    }
    bool triangle = M.nodes_of(e) == TRIANGLE;
    int n = triangle ? 1 : M.NPGAUSS(e);
    extrapolate(M, e, &A.gauss[at], n, triangle ? xg[0] : xg[n], emit);
}

// The results at the points, their nodal averages and the reactions. The
// elements' records and nodal stresses are formed on every thread; the sums
// at the nodes are then taken here in element order, as one thread takes
// them, so that they do not depend on the thread count.
void derive(Analysis& A) {
    Problem& P = *A.P;
    const Model& M = P.M;
    recover(P);
    A.reactions = P.R.reactions;
    // No tool needs the matrix; it is the bulk of the memory, freed meanwhile
    // (or first, when no thread can be had).
    std::jthread releasing;
    try {
        releasing = std::jthread([&] { P.K->release(); });
    } catch (const std::system_error&) {
        P.K->release();
    }
    std::size_t nodes = static_cast<std::size_t>(M.NNODES), ne = static_cast<std::size_t>(M.NELEMS);
    A.nodal_sig.assign(nodes, {0.0, 0.0, 0.0, 0.0});
    A.nodal_count.assign(nodes, 0);
    A.nodal_vm.assign(nodes, 0.0);
    // Where each element's point records and nodal stresses begin.
    std::vector<std::size_t> point_at(ne + 1, 0), node_at(ne + 1, 0);
    for (int e = 1; e <= M.NELEMS; ++e) {
        std::size_t k = static_cast<std::size_t>(e);
        bool r = reported(M, e);
        point_at[k] = point_at[k - 1] + (r ? static_cast<std::size_t>(points_of(M, e)) : 0);
        node_at[k] = node_at[k - 1] + (r ? static_cast<std::size_t>(M.nodes_of(e)) : 0);
        // The threads below only read the table of recoveries.
        if (r && quadratic_kind(M.nodes_of(e))) recovery_of(M.nodes_of(e), M.NPGAUSS(e));
    }
    A.gauss.assign(point_at[ne], GaussPoint{});
    // The rules of the fit, each computed once: the same points the recovery used.
    double xg[5][16] = {}, wg[5][16] = {};
    for (int n = 1; n <= 4; ++n) GAUSS_LEGENDRE(-1.0, 1.0, xg[n], wg[n], n);
    auto add = [&](int e, int k, const double* v) {
        std::size_t N = static_cast<std::size_t>(M.CONNEC(k + 1, e) - 1);
        for (int c = 0; c < 4; ++c) A.nodal_sig[N][c] += v[c];
        A.nodal_count[N] += 1;
    };
    std::vector<std::array<double, 4>> at_nodes(node_at[ne]);
    constexpr int CHUNK = 1024;
    int chunks = (M.NELEMS + CHUNK - 1) / CHUNK;
    std::vector<char> faulted(static_cast<std::size_t>(chunks), 0);
    {
        Workers threads(std::clamp(chunks, 1, thread_count()));
        threads.run(chunks, [&](int c) {
            FaultWatch watch;
            int e1 = std::min(M.NELEMS, (c + 1) * CHUNK);
            for (int e = c * CHUNK + 1; e <= e1; ++e) {
                std::size_t k = static_cast<std::size_t>(e - 1);
                if (!reported(M, e)) continue;
                derive_element(A, e, point_at[k], xg, [&](int j, const double* v) {
                    std::copy(v, v + 4, at_nodes[node_at[k] + static_cast<std::size_t>(j)].begin());
                });
            }
            faulted[static_cast<std::size_t>(c)] = watch.raised();
        });
    }
    if (std::find(faulted.begin(), faulted.end(), 1) != faulted.end()) {
        // A fault: everything again on this thread with the traps armed, each
        // element's nodal stresses added as they come, so that the run ends at
        // the operation a run on one thread meets first.
        for (int e = 1; e <= M.NELEMS; ++e)
            if (reported(M, e))
                derive_element(A, e, point_at[static_cast<std::size_t>(e - 1)], xg,
                               [&](int k, const double* v) { add(e, k, v); });
    } else {
        for (int e = 1; e <= M.NELEMS; ++e) {
            std::size_t k = static_cast<std::size_t>(e - 1);
            for (std::size_t j = node_at[k]; j < node_at[k + 1]; ++j)
                add(e, static_cast<int>(j - node_at[k]), at_nodes[j].data());
        }
    }
    for (std::size_t n = 0; n < nodes; ++n) {
        if (A.nodal_count[n] == 0) continue;
        for (double& c : A.nodal_sig[n]) c /= A.nodal_count[n];
        A.nodal_vm[n] = von_mises(A.nodal_sig[n].data());
    }
}

}  // namespace

double von_mises(const double s[4]) {
    double a = s[0] - s[1], b = s[1] - s[3], c = s[3] - s[0];
    return std::sqrt((a * a + b * b + c * c) / 2.0 + 3.0 * (s[2] * s[2]));
}

double ux(const Analysis& A, int n) { return A.P->K->F(2 * n - 1); }
double uy(const Analysis& A, int n) { return A.P->K->F(2 * n); }

bool solver_option(const std::vector<std::string>& args, std::size_t& k, Options& opt) {
    const std::string& a = args[k];
    std::string name = a.substr(0, a.find('='));
    if (name != "--solver" && name != "--threads") return false;
    std::vector<std::string> given{a};
    if (a.find('=') == std::string::npos && k + 1 < args.size()) given.push_back(args[++k]);
    Options o = opt;
    std::string why = parse_options(given, o);
    if (!why.empty()) throw ToolError(why);
    opt.solver = o.solver;
    opt.threads = o.threads;
    return true;
}

std::optional<int> analyse(const std::string& path, Analysis& A, const Options& opt) {
    set_thread_count(opt.threads);
    A.P = std::make_unique<Problem>();
    Problem& P = *A.P;
    P.solver = opt.solver;
    Files S;
    S.con.in = stdin;
    S.con.out = stdout;
    S.err = stderr;
    std::optional<int> early = run_steps(S, P.M, true, [&] {
        std::string why;
        if (!S.input.open(path, why)) throw IoError{E_OPEN, "OPEN", path, "the input file cannot be opened: " + why};
        read_model(S, P);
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

void check_outputs(const std::vector<std::string>& paths) {
    for (const std::string& p : paths)
        if (std::string why = output_problem(p); !why.empty()) throw ToolError(p + ": the file cannot be written: " + why);
}

void write_files(const std::vector<std::string>& paths, const std::vector<FileBody>& bodies) {
    std::size_t n = paths.size();
    std::vector<OutputFile> out(n);
    auto fail = [&](std::size_t k, int err) {
        std::string why = err ? std::strerror(err) : "an input/output error";
        for (OutputFile& f : out) discard_output(f);
        throw ToolError(paths[k] + ": the file cannot be written: " + why);
    };
    bool together = true;
    for (std::size_t k = 0; k < n; ++k) {
        if (int e = open_output(paths[k], out[k])) {
            std::string why = output_problem(paths[k]);
            for (OutputFile& f : out) discard_output(f);
            throw ToolError(paths[k] + ": the file cannot be written: " + (why.empty() ? std::strerror(e) : why));
        }
        together = together && !out[k].direct;
    }
    // Each body through a stream of its own on a copy of the descriptor, which
    // commit_output then completes; 0 or the errno of the failure.
    auto write = [&](std::size_t k) {
        std::FILE* f = ::fdopen(::dup(out[k].fd), "wb");
        if (!f) return errno;
        std::vector<char> buffer(1 << 20);
        std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
        errno = 0;
        bool ok = bodies[k](f);
        int err = ok ? 0 : (errno ? errno : EIO);
        if (std::fclose(f) != 0 && err == 0) err = errno ? errno : EIO;
        return err;
    };
    // Files of their own are written at once, each on a thread; a device or
    // a pipe, which two of the names may share, one file after another, as
    // is everything when no thread can be had.
    std::vector<int> err(n, 0);
    std::size_t started = 0;
    {
        std::vector<std::jthread> threads;
        if (together) {
            try {
                for (; started + 1 < n; ++started)
                    threads.emplace_back([&, k = started + 1] { err[k] = write(k); });
            } catch (const std::system_error&) {
            }
        }
        if (n > 0) err[0] = write(0);
        for (std::size_t k = started + 1; k < n; ++k) err[k] = write(k);
    }
    for (std::size_t k = 0; k < n; ++k)
        if (err[k]) fail(k, err[k]);
    for (std::size_t k = 0; k < n; ++k)
        if (int e = commit_output(out[k], false)) fail(k, e);
}

}  // namespace planefe::tools

#include "analysis.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include "fem/element_kinds.hpp"
#include "fem/element_loop.hpp"
#include "io/errors.hpp"
#include "nodal_fit.hpp"
#include "platform/workers.hpp"
#include "solver/solve_gj.hpp"

namespace planefe::tools {
namespace {

// Whether element e has lines in the report: points and nodal stresses.
bool reported(const Model& M, int e) {
    int type = M.ANTYPE(M.ELMAT(e));
    return type >= PLANE_STRESS && type <= AXISYMMETRIC && points_of(M, e) > 0;
}

// Element e's point records, from gauss[at] on, and its stresses at its
// nodes, each handed to emit(k, v).
template <class Emit>
void derive_element(Analysis& A, int e, std::size_t at, const Emit& emit) {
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
    const NodalFit& F = nodal_fit(M.nodes_of(e), M.NPGAUSS(e));
    const GaussPoint* pts = &A.gauss[at];
    for (int k = 0; k < F.nodes; ++k) {
        double v[4] = {};
        if (F.constant)
            for (int c = 0; c < 4; ++c) v[c] = pts[0].sig[c];
        else
            for (int p = 0; p < F.points; ++p)
                for (int c = 0; c < 4; ++c) v[c] += F.W[k][p] * pts[p].sig[c];
        emit(k, v);
    }
}

// The results at the points, their nodal averages and the reactions. The
// elements' records and nodal stresses are formed on every thread; the sums
// at the nodes are taken in element order, as one thread takes them, so
// that they do not depend on the thread count.
void derive(Analysis& A, int set) {
    Problem& P = *A.P;
    const Model& M = P.M;
    ReportSet r = recover(P, set);
    A.set = set;
    int cases = static_cast<int>(M.cases.size());
    A.name = set < cases ? M.cases[static_cast<std::size_t>(set)].name
                         : M.combinations[static_cast<std::size_t>(set - cases)].name;
    A.U.assign(r.U, r.U + P.K->neq());
    A.L = *r.L;
    A.reactions = P.R.reactions;
    // No tool needs the matrix; it is the bulk of the memory, freed meanwhile.
    std::jthread releasing([&] { P.K->release(); });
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
    }
    A.gauss.assign(point_at[ne], GaussPoint{});
    auto add = [&](int e, int k, const double* v) {
        std::size_t N = static_cast<std::size_t>(M.CONNEC(k + 1, e) - 1);
        for (int c = 0; c < 4; ++c) A.nodal_sig[N][c] += v[c];
        A.nodal_count[N] += 1;
    };
    std::vector<std::array<double, 4>> at_nodes(node_at[ne]);
    constexpr ElementBatches BATCHES{1 << 16, 1024};
    for_each_element(
        M.NELEMS, BATCHES, P.W,
        [&](int e, int, ElementWork&) {
            std::size_t k = static_cast<std::size_t>(e - 1);
            if (!reported(M, e)) return;
            derive_element(A, e, point_at[k], [&](int j, const double* v) {
                std::copy(v, v + 4, at_nodes[node_at[k] + static_cast<std::size_t>(j)].begin());
            });
        },
        [&](int e, int) {
            std::size_t k = static_cast<std::size_t>(e - 1);
            for (std::size_t j = node_at[k]; j < node_at[k + 1]; ++j)
                add(e, static_cast<int>(j - node_at[k]), at_nodes[j].data());
        });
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

double ux(const Analysis& A, int n) { return A.U[static_cast<std::size_t>(2 * n - 2)]; }
double uy(const Analysis& A, int n) { return A.U[static_cast<std::size_t>(2 * n - 1)]; }

std::optional<int> derive_set(Analysis& A, int set) {
    Files S;
    S.con.out = stdout;
    S.err = stderr;
    return run_steps(S, A.P->M, true, [&] { derive(A, set); });
}

int set_named(const Model& M, const std::string& name) {
    int cases = static_cast<int>(M.cases.size());
    for (int s = 0; s < result_sets(M); ++s)
        if ((s < cases ? M.cases[static_cast<std::size_t>(s)].name
                       : M.combinations[static_cast<std::size_t>(s - cases)].name) == name)
            return s;
    return -1;
}

std::string set_names(const Model& M) {
    std::string s;
    for (const LoadCase& c : M.cases) s += (s.empty() ? "" : ", ") + c.name;
    for (const Combination& c : M.combinations) s += ", " + c.name;
    return s;
}

std::optional<int> analyse(const std::string& path, Analysis& A, const Options& opt) {
    set_thread_count(opt.threads);
    A.P = std::make_shared<Problem>();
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
        if (P.K->IERR != IERR_SINGULAR) derive(A, 0);
    });
    if (early) return early;
    S.con.finish();
    if (P.K->IERR == IERR_SINGULAR) return 2;
    return std::nullopt;
}

}  // namespace planefe::tools

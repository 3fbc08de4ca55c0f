#include "analysis.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

#include "fem/element_kinds.hpp"
#include "fem/element_loop.hpp"
#include "fem/estimate.hpp"
#include "io/errors.hpp"
#include "nodal_fit.hpp"
#include "platform/progress.hpp"
#include "platform/workers.hpp"
#include "solver/solve_gj.hpp"
#include "stress.hpp"
#include "tool_error.hpp"

namespace planefe::tools {
namespace {

// Whether element e has lines in the report: points and nodal values.
bool reported(const Model& M, int e) { return has_point_results(M, e); }

// The points of the solution: node n once for each material among the
// elements around it, ascending (once, material 0, when no element has it).
void make_points(const Model& M, Solution& S) {
    std::size_t nn = static_cast<std::size_t>(M.NNODES);
    std::vector<int> first(nn, 0);            // the first material met at each node
    std::vector<std::pair<int, int>> others;  // (node, material) of the materials met after it
    for (int e = 1; e <= M.NELEMS; ++e) {
        int m = M.ELMAT(e);
        for (int k = 1; k <= M.nodes_of(e); ++k) {
            int& f = first[static_cast<std::size_t>(M.CONNEC(k, e) - 1)];
            if (f == 0) f = m;
            else if (f != m) others.push_back({M.CONNEC(k, e), m});
        }
    }
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    S.point_node.clear();
    S.point_material.clear();
    S.point_node.reserve(nn + others.size());
    S.point_material.reserve(nn + others.size());
    std::size_t o = 0;
    std::vector<int> mats;
    for (int n = 1; n <= M.NNODES; ++n) {
        mats.assign(1, first[static_cast<std::size_t>(n - 1)]);
        for (; o < others.size() && others[o].first == n; ++o) mats.push_back(others[o].second);
        std::sort(mats.begin(), mats.end());
        for (int m : mats) {
            S.point_node.push_back(n);
            S.point_material.push_back(m);
        }
    }
    S.index_points(M.NNODES);
}

// The point of node n for material m.
std::size_t point_for(const Solution& S, int n, int m) {
    std::size_t i = S.node_points[static_cast<std::size_t>(n - 1)];
    while (S.point_material[i] != m) ++i;
    return i;
}

// Element e's point records, from gauss[at] on, and its stresses and strains
// at its nodes, each handed to emit(k, v) (v: the four stresses, then the
// four strains).
template <class Emit>
void derive_element(const Problem& P, std::vector<GaussPoint>& gauss, int e, std::size_t at, const Emit& emit) {
    const Model& M = P.M;
    int type = M.ANTYPE(M.ELMAT(e));
    for (int p = 1; p <= points_of(M, e); ++p) {
        GaussPoint& g = gauss[at + static_cast<std::size_t>(p - 1)];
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
    const GaussPoint* pts = &gauss[at];
    for (int k = 0; k < F.targets; ++k) {
        double v[8] = {};
        if (F.constant) {
            for (int c = 0; c < 4; ++c) v[c] = pts[0].sig[c], v[4 + c] = pts[0].eps[c];
        } else {
            for (int p = 0; p < F.points; ++p)
                for (int c = 0; c < 4; ++c) v[c] += F.W[k][p] * pts[p].sig[c];
            for (int p = 0; p < F.points; ++p)
                for (int c = 0; c < 4; ++c) v[4 + c] += F.W[k][p] * pts[p].eps[c];
        }
        emit(k, v);
    }
}

}  // namespace

void take_solution(Problem& P, int set, std::shared_ptr<const Model> model, Solution& S) {
    const Model& M = P.M;
    ReportSet r = recover(P, set);
    progress_step("nodal stresses", M.NELEMS);
    // No tool needs the matrix; it is the bulk of the memory, freed meanwhile
    // (or first, when no thread can be had).
    std::jthread releasing;
    try {
        releasing = std::jthread([&] { P.K->release(); });
    } catch (const std::system_error&) {
        P.K->release();
    }
    S = Solution{};
    make_points(M, S);
    std::size_t np = S.point_node.size(), ne = static_cast<std::size_t>(M.NELEMS);
    S.sig.assign(np, {0.0, 0.0, 0.0, 0.0});
    S.eps.assign(np, {0.0, 0.0, 0.0, 0.0});
    S.around.assign(np, 0);
    // Where each element's point records and nodal values begin.
    std::vector<std::size_t> point_at(ne + 1, 0), node_at(ne + 1, 0);
    for (int e = 1; e <= M.NELEMS; ++e) {
        std::size_t k = static_cast<std::size_t>(e);
        bool r = reported(M, e);
        point_at[k] = point_at[k - 1] + (r ? static_cast<std::size_t>(points_of(M, e)) : 0);
        node_at[k] = node_at[k - 1] + (r ? static_cast<std::size_t>(M.nodes_of(e)) : 0);
    }
    S.gauss.assign(point_at[ne], GaussPoint{});
    auto add = [&](int e, int k, const double* v) {
        std::size_t i = point_for(S, M.CONNEC(k + 1, e), M.ELMAT(e));
        for (int c = 0; c < 4; ++c) S.sig[i][static_cast<std::size_t>(c)] += v[c];
        for (int c = 0; c < 4; ++c) S.eps[i][static_cast<std::size_t>(c)] += v[4 + c];
        S.around[i] += 1;
    };
    // The elements' records and nodal values are formed on every thread; the
    // sums at the points are taken in element order, as one thread takes
    // them, so that they do not depend on the thread count.
    std::vector<std::array<double, 8>> at_nodes(node_at[ne]);
    constexpr ElementBatches BATCHES{1 << 16, 1024};
    for_each_element(
        M.NELEMS, BATCHES, P.W,
        [&](int e, int, ElementWork&) {
            std::size_t k = static_cast<std::size_t>(e - 1);
            if (!reported(M, e)) return;
            derive_element(P, S.gauss, e, point_at[k], [&](int j, const double* v) {
                std::copy(v, v + 8, at_nodes[node_at[k] + static_cast<std::size_t>(j)].begin());
            });
        },
        [&](int e, int) {
            std::size_t k = static_cast<std::size_t>(e - 1);
            for (std::size_t j = node_at[k]; j < node_at[k + 1]; ++j)
                add(e, static_cast<int>(j - node_at[k]), at_nodes[j].data());
            if (e % 1024 == 0) progress_advance(1024);
        });
    for (std::size_t i = 0; i < np; ++i) {
        if (S.around[i] == 0) continue;
        for (double& c : S.sig[i]) c /= S.around[i];
        for (double& c : S.eps[i]) c /= S.around[i];
    }
    // The error estimate of the set; the recovered stresses of each point
    // those of its material.
    ErrorEstimate E;
    ERROR_ESTIMATE(M, P.R, E);
    S.estimated = true;
    S.recovered.assign(np, {0.0, 0.0, 0.0, 0.0});
    for (std::size_t i = 0; i < np; ++i)
        if (const double* v = E.at(S.point_node[i], S.point_material[i])) std::copy(v, v + 4, S.recovered[i].begin());
    S.error = std::move(E.error);
    S.error_norm = E.error_norm;
    S.solution_norm = E.solution_norm;
    S.eta = E.eta;
    if (releasing.joinable()) releasing.join();
    S.M = std::move(model);
    S.set = set;
    S.name = set_name(M, set);
    S.U.assign(r.U, r.U + P.K->neq());
    S.reactions = P.R.reactions;
    S.AREA = P.R.AREA;
    S.VOLUME = P.R.VOLUME;
    S.force.resize(S.U.size());
    for (int n = 1; n <= M.NNODES; ++n)
        for (int d = 0; d < 2; ++d) S.force[static_cast<std::size_t>(2 * n - 2 + d)] = r.L->FNODE(d + 1, n);
    // The resultant of a combination's loads is that of its cases' times their factors.
    std::array<double, 3> f{};
    if (r.combination)
        for (const auto& [c, k] : r.combination->terms)
            for (int i = 0; i < 3; ++i) f[static_cast<std::size_t>(i)] += k * P.load_resultants[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
    else
        f = P.load_resultants[static_cast<std::size_t>(r.case_index)];
    S.applied = {f[0], f[1], f[2], 0};
    S.applied_known = true;
}

std::optional<int> derive_set(Analysis& A, int set, std::FILE* err) {
    Files S;
    S.con.out = stdout;
    S.err = err;
    Problem& P = *A.P;
    return run_steps(S, P.M, true, [&] { take_solution(P, set, std::shared_ptr<const Model>(A.P, &P.M), A.S); });
}

int set_named(const Model& M, const std::string& name) {
    for (int s = 0; s < result_sets(M); ++s)
        if (set_name(M, s) == name) return s;
    return -1;
}

std::string set_name(const Model& M, int set) {
    int cases = static_cast<int>(M.cases.size());
    return set < cases ? M.cases[static_cast<std::size_t>(set)].name
                       : M.combinations[static_cast<std::size_t>(set - cases)].name;
}

std::vector<std::string> set_name_list(const Model& M) {
    std::vector<std::string> names;
    for (int k = 0; k < result_sets(M); ++k) names.push_back(set_name(M, k));
    return names;
}

std::string set_names(const Model& M) {
    std::vector<std::string> names = set_name_list(M);
    std::string s;
    for (std::size_t k = 0; k < names.size(); ++k) s += (k ? ", " : "") + names[k];
    return s;
}

std::optional<int> analyse(const std::string& path, Analysis& A, const Options& opt, std::FILE* err,
                           const std::function<void(const Problem&)>& prepare, std::FILE* console) {
    set_thread_count(opt.threads);
    A.P = std::make_shared<Problem>();
    Problem& P = *A.P;
    P.solver = opt.solver;
    Files S;
    S.con.in = stdin;
    S.con.out = console;
    S.err = err;
    std::optional<int> early;
    try {
        early = run_steps(S, P.M, true, [&] {
            std::string why;
            if (!S.input.open(path, why)) throw IoError{E_OPEN, "OPEN", path, "the input file cannot be opened: " + why};
            read_model(S, P);
            if (prepare) prepare(P);
            assemble(S, P);
            solve(S, P);
            if (P.K->IERR == IERR_SINGULAR) return;
            take_solution(P, 0, std::shared_ptr<const Model>(A.P, &P.M), A.S);
        });
    } catch (const ToolError&) {
        S.con.finish();
        throw;
    }
    if (early) return early;
    S.con.finish();
    if (P.K->IERR == IERR_SINGULAR) return 2;
    return std::nullopt;
}

std::optional<int> write_report_file(Analysis& A, const std::string& path) {
    Files S;
    S.con.in = stdin;
    S.con.out = stdout;
    S.err = stderr;
    return run_steps(S, A.P->M, true, [&] {
        std::string why;
        if (!S.report.open(path, why)) throw IoError{E_OPEN, "OPEN", path, "the report cannot be opened: " + why};
        write_report(S, *A.P);
    });
}

}  // namespace planefe::tools

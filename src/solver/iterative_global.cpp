#include "solver/iterative_global.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <span>

#include "fem/element_kinds.hpp"
#include "io/errors.hpp"
#include "platform/fpe.hpp"
#include "platform/workers.hpp"
#include "solver/iterative_module.hpp"
#include "solver/solve_gj.hpp"

namespace planefe {
namespace {

// Lack of memory ends the run as its error report; anything else that the
// library refuses is a fault of the program.
void check(IterativeStatus st) {
    if (st == IterativeStatus::Ok) return;
    if (st == IterativeStatus::OutOfMemory) throw std::bad_alloc();
    throw IoError{E_INTERNAL, "SOLVE", "iterative system", "the iterative solver refused the assembled system"};
}

const IterativeApi& started_module(int& rank, int& size) {
    const IterativeApi& api = iterative_module();
    QuietFloat quiet;  // the libraries' own arithmetic, and their threads, without the run's traps
    check(api.start(rank, size));
    return api;
}

// The node graph: each node's neighbours through the elements, ascending,
// itself left out; built on all threads, each node's list on its own.
struct NodeGraph {
    std::vector<std::int64_t> xadj;
    std::vector<std::int32_t> adj;
};

NodeGraph node_graph(const Model& M) {
    const std::int64_t n = M.NNODES;
    std::vector<std::int64_t> incp(static_cast<std::size_t>(n) + 1, 0);
    for (int e = 1; e <= M.NELEMS; ++e)
        for (int k = 1; k <= M.nodes_of(e); ++k) ++incp[static_cast<std::size_t>(M.CONNEC(k, e))];
    for (std::int64_t v = 0; v < n; ++v) incp[static_cast<std::size_t>(v + 1)] += incp[static_cast<std::size_t>(v)];
    std::vector<std::int32_t> inc(static_cast<std::size_t>(incp[static_cast<std::size_t>(n)]));
    {
        std::vector<std::int64_t> next(incp.begin(), incp.end() - 1);
        for (int e = 1; e <= M.NELEMS; ++e)
            for (int k = 1; k <= M.nodes_of(e); ++k)
                inc[static_cast<std::size_t>(next[static_cast<std::size_t>(M.CONNEC(k, e) - 1)]++)] = e;
    }
    auto neighbours = [&](std::int64_t v, std::vector<std::int32_t>& nb) {
        nb.clear();
        for (std::int64_t k = incp[static_cast<std::size_t>(v)]; k < incp[static_cast<std::size_t>(v + 1)]; ++k) {
            int e = inc[static_cast<std::size_t>(k)];
            for (int j = 1; j <= M.nodes_of(e); ++j)
                if (M.CONNEC(j, e) - 1 != v) nb.push_back(M.CONNEC(j, e) - 1);
        }
        std::sort(nb.begin(), nb.end());
        nb.erase(std::unique(nb.begin(), nb.end()), nb.end());
    };
    NodeGraph G;
    G.xadj.assign(static_cast<std::size_t>(n) + 1, 0);
    Workers threads;
    const int tasks = static_cast<int>(std::min<std::int64_t>(n / 4096 + 1, 8 * threads.size()));
    auto range = [&](int t) { return std::pair<std::int64_t, std::int64_t>{n * t / tasks, n * (t + 1) / tasks}; };
    threads.run(tasks, [&](int t) {
        std::vector<std::int32_t> nb;
        auto [first, last] = range(t);
        for (std::int64_t v = first; v < last; ++v) {
            neighbours(v, nb);
            G.xadj[static_cast<std::size_t>(v + 1)] = static_cast<std::int64_t>(nb.size());
        }
    });
    for (std::int64_t v = 0; v < n; ++v) G.xadj[static_cast<std::size_t>(v + 1)] += G.xadj[static_cast<std::size_t>(v)];
    G.adj.resize(static_cast<std::size_t>(G.xadj.back()));
    threads.run(tasks, [&](int t) {
        std::vector<std::int32_t> nb;
        auto [first, last] = range(t);
        for (std::int64_t v = first; v < last; ++v) {
            neighbours(v, nb);
            std::copy(nb.begin(), nb.end(), G.adj.begin() + G.xadj[static_cast<std::size_t>(v)]);
        }
    });
    return G;
}

// What a rank needs of the model to assemble its elements: the options of the
// solution, its own nodes (their couplings for the matrix's layout), the nodes
// of its elements (owned first), and the materials.
struct Part {
    IterativeOptions options;
    std::int64_t nodes = 0, first = 0;
    std::int32_t owned = 0;
    std::vector<std::int32_t> diagonal, off_diagonal, original;  // per owned node
    std::vector<std::int32_t> global;                            // per local node: the system's node
    std::vector<double> xy, ubar;                                // 2 per local node
    std::vector<std::int32_t> type, material, npgauss, connec;   // per element; connec local, 1-based
    std::vector<double> props;                                   // 4 per material
    std::vector<std::int32_t> antype;
};

// A part as bytes: each table as its length and its values, in the order of
// the fields.
struct Writer {
    std::vector<char> out;
    template <class T>
    void put(const T& v) {
        const char* p = reinterpret_cast<const char*>(&v);
        out.insert(out.end(), p, p + sizeof(T));
    }
    template <class T>
    void put(const std::vector<T>& v) {
        put(static_cast<std::int64_t>(v.size()));
        const char* p = reinterpret_cast<const char*>(v.data());
        if (!v.empty()) out.insert(out.end(), p, p + v.size() * sizeof(T));
    }
};

struct Reader {
    std::span<const char> in;
    std::size_t at = 0;
    bool ok = true;
    template <class T>
    void get(T& v) {
        if (at + sizeof(T) > in.size()) {
            ok = false;
            return;
        }
        std::memcpy(&v, in.data() + at, sizeof(T));
        at += sizeof(T);
    }
    template <class T>
    void get(std::vector<T>& v) {
        std::int64_t n = 0;
        get(n);
        if (!ok || n < 0 || static_cast<std::size_t>(n) > (in.size() - at) / sizeof(T)) {
            ok = false;
            return;
        }
        v.resize(static_cast<std::size_t>(n));
        if (n > 0) std::memcpy(v.data(), in.data() + at, v.size() * sizeof(T));
        at += v.size() * sizeof(T);
    }
};

std::vector<char> encode(const Part& p) {
    Writer w;
    w.put(p.options.rtol);
    w.put(p.options.max_iterations);
    w.put(static_cast<std::int32_t>(p.options.preconditioner));
    w.put(p.nodes);
    w.put(p.first);
    w.put(p.owned);
    for (const auto* v : {&p.diagonal, &p.off_diagonal, &p.original, &p.global}) w.put(*v);
    w.put(p.xy);
    w.put(p.ubar);
    for (const auto* v : {&p.type, &p.material, &p.npgauss, &p.connec}) w.put(*v);
    w.put(p.props);
    w.put(p.antype);
    return std::move(w.out);
}

bool decode(std::span<const char> bytes, Part& p) {
    Reader r{bytes};
    std::int32_t pc = 0;
    r.get(p.options.rtol);
    r.get(p.options.max_iterations);
    r.get(pc);
    p.options.preconditioner = static_cast<IterativePreconditioner>(pc);
    r.get(p.nodes);
    r.get(p.first);
    r.get(p.owned);
    for (auto* v : {&p.diagonal, &p.off_diagonal, &p.original, &p.global}) r.get(*v);
    r.get(p.xy);
    r.get(p.ubar);
    for (auto* v : {&p.type, &p.material, &p.npgauss, &p.connec}) r.get(*v);
    r.get(p.props);
    r.get(p.antype);
    return r.ok && r.at == bytes.size() && p.owned >= 0 && p.diagonal.size() == static_cast<std::size_t>(p.owned) &&
           p.global.size() >= static_cast<std::size_t>(p.owned) && p.xy.size() == 2 * p.global.size() &&
           p.ubar.size() == p.xy.size() && p.material.size() == p.type.size() && p.npgauss.size() == p.type.size() &&
           p.props.size() == 4 * p.antype.size();
}

// The system's equation of a node's direction, or -1 - that for a prescribed one.
std::int64_t equation(std::int64_t node, int d, double u) {
    std::int64_t eq = 2 * node + d;
    return u == FREE ? eq : -1 - eq;
}

// The local model of a part: its nodes and elements renumbered from 1.
void part_model(const Part& p, Model& M) {
    M.NNODES = static_cast<int>(p.global.size());
    M.size_node_tables();
    for (int k = 1; k <= M.NNODES; ++k) {
        M.COORD(1, k) = p.xy[static_cast<std::size_t>(2 * k - 2)];
        M.COORD(2, k) = p.xy[static_cast<std::size_t>(2 * k - 1)];
    }
    M.NELEMS = static_cast<int>(p.type.size());
    M.size_element_tables();
    std::size_t at = 0;
    for (int e = 1; e <= M.NELEMS; ++e) {
        std::size_t i = static_cast<std::size_t>(e - 1);
        M.ELTYPE(e) = p.type[i];
        M.ELMAT(e) = p.material[i];
        M.NPGAUSS(e) = p.npgauss[i];
        for (int k = 1; k <= M.nodes_of(e); ++k) M.CONNEC(k, e) = p.connec[at++];
    }
    M.NMAT = static_cast<int>(p.antype.size());
    for (int m = 1; m <= M.NMAT; ++m) {
        for (int r = 1; r <= 4; ++r) M.PROPS(r, m) = p.props[static_cast<std::size_t>(4 * (m - 1) + r - 1)];
        M.ANTYPE(m) = p.antype[static_cast<std::size_t>(m - 1)];
    }
}

// A rank's elements, assembled into its system.
void assemble_part(const IterativeApi& api, const Part& p, IterativeSystem& S) {
    Model M;
    part_model(p, M);
    ElementWork W;
    std::vector<std::int64_t> eq;
    std::vector<double> ubar;
    for (int e = 1; e <= M.NELEMS; ++e) {
        element_matrices(M, e, W);
        eq.clear();
        ubar.clear();
        for (int k = 1; k <= M.nodes_of(e); ++k) {
            std::size_t v = static_cast<std::size_t>(M.CONNEC(k, e) - 1);
            for (int d = 0; d < 2; ++d) {
                double u = p.ubar[2 * v + static_cast<std::size_t>(d)];
                eq.push_back(equation(p.global[v], d, u));
                ubar.push_back(u);
            }
        }
        if (api.add_element(S, eq, ubar, W.KE.a, ElementWork::KE_ROWS) != IterativeStatus::Ok) return;
    }
}

// The lowest node of a part of the structure (nodes joined by elements) that
// its supports and springs leave free to move as a rigid body, 0 when none:
// such a system is singular, and the iterations may still converge on it
// when its loads are balanced. The supported directions must hold the
// part's rigid motions: both translations and the rotation in the plane
// (the rows of those motions at the supported directions have rank 3), the
// axial translation in axisymmetry.
int free_rigid_part(const Model& M, const std::vector<double>& added) {
    const int n = M.NNODES;
    std::vector<int> root(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) root[static_cast<std::size_t>(v)] = v;
    auto find = [&](int v) {
        while (root[static_cast<std::size_t>(v)] != v) v = root[static_cast<std::size_t>(v)] = root[static_cast<std::size_t>(root[static_cast<std::size_t>(v)])];
        return v;
    };
    std::vector<char> used(static_cast<std::size_t>(n), 0), axisymmetric(static_cast<std::size_t>(n), 0);
    for (int e = 1; e <= M.NELEMS; ++e) {
        int a = find(M.CONNEC(1, e) - 1);
        for (int k = 1; k <= M.nodes_of(e); ++k) {
            int b = find(M.CONNEC(k, e) - 1);
            used[static_cast<std::size_t>(M.CONNEC(k, e) - 1)] = 1;
            if (a != b) root[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
            a = std::min(a, b);
        }
        if (M.ANTYPE(M.ELMAT(e)) == AXISYMMETRIC) axisymmetric[static_cast<std::size_t>(a)] = 1;
    }
    // Per part: the sums of the rows' products (x, y, rotation about the
    // part's first node, scaled by its distance to the others).
    struct Sums {
        double g[3][3] = {};
        double x0 = 0, y0 = 0, size = 0;
        bool axisymmetric = false, axial = false;
    };
    std::vector<Sums> sums(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) {
        if (!used[static_cast<std::size_t>(v)]) continue;
        int r = find(v);
        Sums& p = sums[static_cast<std::size_t>(r)];
        p.axisymmetric = p.axisymmetric || axisymmetric[static_cast<std::size_t>(v)];
        double dx = M.COORD(1, v + 1) - M.COORD(1, r + 1), dy = M.COORD(2, v + 1) - M.COORD(2, r + 1);
        p.size = std::max({p.size, std::fabs(dx), std::fabs(dy)});
    }
    for (int v = 0; v < n; ++v) {
        if (!used[static_cast<std::size_t>(v)]) continue;
        int r = find(v);
        Sums& p = sums[static_cast<std::size_t>(r)];
        double scale = p.size > 0 ? p.size : 1.0;
        double dx = (M.COORD(1, v + 1) - M.COORD(1, r + 1)) / scale, dy = (M.COORD(2, v + 1) - M.COORD(2, r + 1)) / scale;
        for (int d = 0; d < 2; ++d) {
            std::size_t eq = static_cast<std::size_t>(2 * v + d);
            if (M.UBAR(d + 1, v + 1) == FREE && !(added[eq] > 0.0)) continue;
            double row[3] = {d == 0 ? 1.0 : 0.0, d == 1 ? 1.0 : 0.0, d == 0 ? -dy : dx};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) p.g[i][j] += row[i] * row[j];
            if (d == 1) p.axial = true;
        }
    }
    for (int v = 0; v < n; ++v) {
        if (!used[static_cast<std::size_t>(v)] || find(v) != v) continue;
        Sums& p = sums[static_cast<std::size_t>(v)];
        if (p.axisymmetric) {
            if (!p.axial) return v + 1;
            continue;
        }
        // Elimination with the largest pivot: rank 3 needs three pivots
        // above rounding of the largest entry.
        double big = std::max({p.g[0][0], p.g[1][1], p.g[2][2]});
        bool held = big > 0;
        for (int k = 0; k < 3 && held; ++k) {
            int best = k;
            for (int i = k + 1; i < 3; ++i)
                if (p.g[i][i] > p.g[best][best]) best = i;
            std::swap(p.g[k], p.g[best]);
            for (auto& row : p.g) std::swap(row[k], row[best]);
            if (!(p.g[k][k] > 1e-10 * big)) {
                held = false;
                break;
            }
            for (int i = k + 1; i < 3; ++i) {
                double f = p.g[i][k] / p.g[k][k];
                for (int j = k; j < 3; ++j) p.g[i][j] -= f * p.g[k][j];
            }
        }
        if (!held) return v + 1;
    }
    return 0;
}

}  // namespace

void start_iterative() {
    int rank = 0, size = 1;
    started_module(rank, size);
}

void IterativeGlobalSystem::release() {
    if (S) {
        QuietFloat quiet;
        // A system given up before its solution ends the run: the other
        // ranks, waiting for the solution, are told so first.
        if (ranks > 1) iterative_module().signal(0);
        iterative_module().destroy(S);
    }
    S = nullptr;
    std::vector<std::int32_t>().swap(part_);
    std::vector<std::int32_t>().swap(number_);
    std::vector<std::int32_t>().swap(kept_slot_);
    std::vector<std::vector<std::pair<int, double>>>().swap(kept_);
    std::vector<double>().swap(added_);
}

void IterativeGlobalSystem::clear(const Model& M) {
    release();
    model_ = &M;
    status = IterativeStatus::Ok;
    singular_eq = 0;
    free_part = 0;
    IERR = 0;
    figures = {};
    int rank = 0;
    const IterativeApi& api = started_module(rank, ranks);
    auto t0 = std::chrono::steady_clock::now();
    auto lap = [&t0] {
        auto t = std::chrono::steady_clock::now();
        double s = std::chrono::duration<double>(t - t0).count();
        t0 = t;
        return s;
    };
    const std::int64_t n = M.NNODES;

    // What may fail for want of memory comes before the other ranks are called.
    NodeGraph G = node_graph(M);
    kept_slot_.assign(static_cast<std::size_t>(2 * n), -1);
    for (std::int64_t v = 0; v < n; ++v)
        for (int d = 0; d < 2; ++d)
            if (M.UBAR(d + 1, static_cast<int>(v + 1)) != FREE) {
                kept_slot_[static_cast<std::size_t>(2 * v + d)] = static_cast<std::int32_t>(kept_.size());
                kept_.emplace_back();
            }
    FGLOB.assign(static_cast<std::size_t>(2 * n), 0.0);
    added_.assign(static_cast<std::size_t>(2 * n), 0.0);
    seconds_graph = lap();
    {
        QuietFloat quiet;
        check(api.partition(G.xadj, G.adj, ranks, part_));
    }
    seconds_partition = lap();

    // The system's numbering: the nodes of rank 0, then of rank 1, ..., each
    // rank's in their order.
    std::vector<Part> parts;
    std::vector<std::vector<char>> bytes(static_cast<std::size_t>(ranks));
    bool built = false;
    try {
        std::vector<std::int64_t> offset(static_cast<std::size_t>(ranks) + 1, 0);
        for (std::int32_t r : part_) ++offset[static_cast<std::size_t>(r) + 1];
        for (int r = 0; r < ranks; ++r) offset[static_cast<std::size_t>(r) + 1] += offset[static_cast<std::size_t>(r)];
        number_.resize(static_cast<std::size_t>(n));
        std::vector<std::int32_t> node_of(static_cast<std::size_t>(n));
        {
            std::vector<std::int64_t> next(offset.begin(), offset.end() - 1);
            for (std::int64_t v = 0; v < n; ++v) {
                std::int64_t q = next[static_cast<std::size_t>(part_[static_cast<std::size_t>(v)])]++;
                number_[static_cast<std::size_t>(v)] = static_cast<std::int32_t>(q);
                node_of[static_cast<std::size_t>(q)] = static_cast<std::int32_t>(v);
            }
        }
        // The couplings of every node within its rank's rows and beyond.
        std::vector<std::int32_t> diag(static_cast<std::size_t>(n)), off(static_cast<std::size_t>(n));
        for (std::int64_t v = 0; v < n; ++v) {
            std::int32_t same = 1, other = 0;
            for (std::int64_t k = G.xadj[static_cast<std::size_t>(v)]; k < G.xadj[static_cast<std::size_t>(v) + 1]; ++k)
                (part_[static_cast<std::size_t>(G.adj[static_cast<std::size_t>(k)])] == part_[static_cast<std::size_t>(v)]
                     ? same
                     : other)++;
            diag[static_cast<std::size_t>(number_[static_cast<std::size_t>(v)])] = same;
            off[static_cast<std::size_t>(number_[static_cast<std::size_t>(v)])] = other;
        }
        std::vector<std::int64_t>().swap(G.xadj);
        std::vector<std::int32_t>().swap(G.adj);

        // Each element goes to the rank of its first node: the elements of
        // every rank, in element order.
        std::vector<std::int64_t> at(static_cast<std::size_t>(ranks) + 1, 0);
        for (int e = 1; e <= M.NELEMS; ++e) ++at[static_cast<std::size_t>(part_[static_cast<std::size_t>(M.CONNEC(1, e) - 1)]) + 1];
        for (int r = 0; r < ranks; ++r) at[static_cast<std::size_t>(r) + 1] += at[static_cast<std::size_t>(r)];
        std::vector<std::int32_t> elements(static_cast<std::size_t>(M.NELEMS));
        {
            std::vector<std::int64_t> next(at.begin(), at.end() - 1);
            for (int e = 1; e <= M.NELEMS; ++e)
                elements[static_cast<std::size_t>(next[static_cast<std::size_t>(part_[static_cast<std::size_t>(M.CONNEC(1, e) - 1)])]++)] = e;
        }
        parts.resize(static_cast<std::size_t>(ranks));
        // The parts are made on all threads, each rank's on one.
        std::atomic<bool> short_of_memory{false};
        Workers threads(std::min(thread_count(), ranks));
        threads.run(ranks, [&](int r) {
            try {
                Part& p = parts[static_cast<std::size_t>(r)];
                p.options = options;
                p.nodes = n;
                p.first = offset[static_cast<std::size_t>(r)];
                p.owned = static_cast<std::int32_t>(offset[static_cast<std::size_t>(r) + 1] - p.first);
                auto own = [&](const std::vector<std::int32_t>& t) {
                    return std::vector<std::int32_t>(t.begin() + p.first, t.begin() + p.first + p.owned);
                };
                p.diagonal = own(diag);
                p.off_diagonal = own(off);
                p.original = own(node_of);
                for (std::int32_t& v : p.original) ++v;
                // The nodes of its elements that other ranks hold, ascending.
                std::vector<std::int32_t> ghosts;
                std::span<const std::int32_t> mine(elements.data() + at[static_cast<std::size_t>(r)],
                                                   static_cast<std::size_t>(at[static_cast<std::size_t>(r) + 1] - at[static_cast<std::size_t>(r)]));
                if (r > 0)  // rank 0 assembles from the model itself
                    for (int e : mine)
                        for (int k = 1; k <= M.nodes_of(e); ++k)
                            if (part_[static_cast<std::size_t>(M.CONNEC(k, e) - 1)] != r) ghosts.push_back(M.CONNEC(k, e) - 1);
                std::sort(ghosts.begin(), ghosts.end());
                ghosts.erase(std::unique(ghosts.begin(), ghosts.end()), ghosts.end());
                auto add_node = [&](std::int32_t v) {
                    p.global.push_back(number_[static_cast<std::size_t>(v)]);
                    for (int d = 1; d <= 2; ++d) {
                        p.xy.push_back(M.COORD(d, v + 1));
                        p.ubar.push_back(M.UBAR(d, v + 1));
                    }
                };
                for (std::int32_t k = 0; k < p.owned; ++k) add_node(node_of[static_cast<std::size_t>(p.first + k)]);
                for (std::int32_t v : ghosts) add_node(v);
                if (r == 0) return;
                // Local nodes from 1: the owned ones in the system's order, then the others.
                auto local = [&](std::int32_t v) {
                    if (part_[static_cast<std::size_t>(v)] == r)
                        return static_cast<std::int32_t>(number_[static_cast<std::size_t>(v)] - p.first + 1);
                    return static_cast<std::int32_t>(p.owned + (std::lower_bound(ghosts.begin(), ghosts.end(), v) - ghosts.begin()) + 1);
                };
                for (int e : mine) {
                    p.type.push_back(M.ELTYPE(e));
                    p.material.push_back(M.ELMAT(e));
                    p.npgauss.push_back(M.NPGAUSS(e));
                    for (int k = 1; k <= M.nodes_of(e); ++k) p.connec.push_back(local(M.CONNEC(k, e) - 1));
                }
                for (int m = 1; m <= M.NMAT; ++m) {
                    for (int k = 1; k <= 4; ++k) p.props.push_back(M.PROPS(k, m));
                    p.antype.push_back(M.ANTYPE(m));
                }
                bytes[static_cast<std::size_t>(r)] = encode(p);
                p = Part{};
            } catch (const std::bad_alloc&) {
                short_of_memory = true;
            }
        });
        if (short_of_memory) throw std::bad_alloc();
        built = true;
    } catch (const std::bad_alloc&) {
        bytes.clear();
    }
    if (!built) throw std::bad_alloc();  // the other ranks still wait for a signal
    std::vector<char> none;
    if (ranks > 1) api.signal(1);
    {
        QuietFloat quiet;
        IterativeStatus st = api.scatter(bytes, none);
        bytes.clear();
        check(st);
    }
    Part& own = parts[0];
    {
        QuietFloat quiet;
        check(api.create(n, own.first, own.owned, own.diagonal, own.off_diagonal, own.xy, own.original, options, S));
    }
    seconds_parts = lap();
}

void IterativeGlobalSystem::add_element(const Model& M, int e, const double* KE, int ld) {
    const int nn = M.nodes_of(e);
    const int n = 2 * nn;
    bool held = false;
    for (int k = 1; k <= nn; ++k)
        for (int d = 0; d < 2; ++d)
            held = held || kept_slot_[static_cast<std::size_t>(2 * (M.CONNEC(k, e) - 1) + d)] >= 0;
    auto eq_at = [&](int a) { return 2 * (M.CONNEC(a / 2 + 1, e) - 1) + a % 2; };
    if (held) {
        // The rows of the prescribed equations, summed in element order.
        for (int a = 0; a < n; ++a) {
            std::int32_t slot = kept_slot_[static_cast<std::size_t>(eq_at(a))];
            if (slot < 0) continue;
            auto& row = kept_[static_cast<std::size_t>(slot)];
            for (int b = 0; b < n; ++b) {
                int col = eq_at(b) + 1;
                double v = KE[static_cast<std::size_t>(b) * static_cast<std::size_t>(ld) + static_cast<std::size_t>(a)];
                auto it = std::lower_bound(row.begin(), row.end(), col,
                                           [](const std::pair<int, double>& x, int c) { return x.first < c; });
                if (it != row.end() && it->first == col)
                    it->second += v;
                else
                    row.insert(it, {col, v});
            }
        }
    }
    if (part_[static_cast<std::size_t>(M.CONNEC(1, e) - 1)] != 0) return;  // another rank computes it
    eq_.clear();
    ubar_.clear();
    for (int k = 1; k <= nn; ++k) {
        int v = M.CONNEC(k, e);
        for (int d = 0; d < 2; ++d) {
            double u = M.UBAR(d + 1, v);
            eq_.push_back(equation(number_[static_cast<std::size_t>(v - 1)], d, u));
            ubar_.push_back(u);
        }
    }
    // A failure is kept by the library and reported by the solution.
    iterative_module().add_element(*S, eq_, ubar_, KE, ld);
}

void IterativeGlobalSystem::add_diagonal(int i, double v) { added_[static_cast<std::size_t>(i - 1)] += v; }

std::vector<std::pair<int, double>> IterativeGlobalSystem::row(int i) const {
    std::int32_t slot = kept_slot_[static_cast<std::size_t>(i - 1)];
    std::vector<std::pair<int, double>> out;
    if (slot < 0) return out;
    for (const auto& [j, v] : kept_[static_cast<std::size_t>(slot)])
        if (v != 0.0) out.emplace_back(j, v);
    return out;
}

void IterativeGlobalSystem::solve() {
    const Model& M = *model_;
    const std::int64_t n = M.NNODES;
    if ((free_part = free_rigid_part(M, added_)) != 0) {
        status = IterativeStatus::Singular;
        IERR = IERR_SINGULAR;
        return;
    }
    std::vector<double> rhs(static_cast<std::size_t>(2 * n)), diagonal(static_cast<std::size_t>(2 * n)), x;
    for (std::int64_t v = 0; v < n; ++v)
        for (int d = 0; d < 2; ++d) {
            std::size_t eq = static_cast<std::size_t>(2 * v + d);
            std::size_t s = static_cast<std::size_t>(2 * number_[static_cast<std::size_t>(v)] + d);
            std::int32_t slot = kept_slot_[eq];
            if (slot < 0) {
                rhs[s] = FGLOB[eq];
                diagonal[s] = added_[eq];
                continue;
            }
            // A prescribed equation keeps its own diagonal (or 1 where it has
            // none that is positive) and the value it is given.
            double kpp = 0.0;
            for (const auto& [j, k] : kept_[static_cast<std::size_t>(slot)])
                if (j == static_cast<int>(eq) + 1) kpp = k;
            double dp = kpp > 0.0 ? kpp : 1.0;
            diagonal[s] = dp;
            rhs[s] = dp * M.UBAR(d + 1, static_cast<int>(v + 1));
        }
    const IterativeApi& api = iterative_module();
    if (ranks > 1) api.signal(1);
    IterativeSolve r;
    {
        QuietFloat quiet;
        r = api.solve(*S, rhs, diagonal, x);
        figures = api.figures(*S);
        api.destroy(S);
        S = nullptr;
    }
    status = r.status;
    if (status == IterativeStatus::OutOfMemory || status == IterativeStatus::Failed) check(status);
    if (status == IterativeStatus::Singular) {
        singular_eq = r.equation;
        IERR = IERR_SINGULAR;
        return;
    }
    if (status != IterativeStatus::Ok) {
        IERR = IERR_NOT_CONVERGED;
        return;
    }
    for (std::int64_t v = 0; v < n; ++v)
        for (int d = 0; d < 2; ++d) {
            std::size_t eq = static_cast<std::size_t>(2 * v + d);
            double u = M.UBAR(d + 1, static_cast<int>(v + 1));
            FGLOB[eq] = u != FREE ? u : x[static_cast<std::size_t>(2 * number_[static_cast<std::size_t>(v)] + d)];
        }
    IERR = IERR_SOLVED;
}

int serve_iterative_rank() {
    try {
        int rank = 0, size = 1;
        const IterativeApi& api = started_module(rank, size);
        while (api.signal(0) == 1) {
            std::vector<char> bytes;
            if (api.scatter({}, bytes) != IterativeStatus::Ok) continue;
            Part p;
            bool ok = false;
            try {
                ok = decode(bytes, p);
            } catch (const std::bad_alloc&) {
            }
            std::vector<char>().swap(bytes);
            std::vector<double> xy(p.xy.begin(), p.xy.begin() + (ok ? 2 * p.owned : 0));
            IterativeSystem* S = nullptr;
            if (api.create(p.nodes, p.first, ok ? p.owned : -1, p.diagonal, p.off_diagonal, xy, p.original, p.options,
                           S) != IterativeStatus::Ok)
                continue;
            assemble_part(api, p, *S);
            p = Part{};
            if (api.signal(0) != 1) {
                api.destroy(S);
                break;
            }
            std::vector<double> x;
            api.solve(*S, {}, {}, x);
            api.destroy(S);
        }
        return 0;
    } catch (const IoError&) {
        return 1;  // rank 0 says why
    }
}

}  // namespace planefe

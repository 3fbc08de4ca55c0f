#include "solver/iterative_global.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "fem/assembly.hpp"
#include "fem/element_kinds.hpp"
#include "fem/element_loop.hpp"
#include "io/errors.hpp"
#include "io/files.hpp"
#include "platform/cleanup.hpp"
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

// A rank that fails inside the work all ranks do together ends the run
// itself (the others wait there for it): it says so on its error stream,
// which mpirun shows, and removes a report being written.
void ending(IterativeStatus st, int rank, int size) {
    remove_held_files();
    const std::string where = "on rank " + std::to_string(rank) + " of " + std::to_string(size);
    write_error_report(stderr, st == IterativeStatus::OutOfMemory
                                   ? IoError{E_MEMORY, "ALLOCATE", "iterative system",
                                             "not enough memory " + where +
                                                 " for its part of the iterative system; the run ends on every rank"}
                                   : IoError{E_INTERNAL, "SOLVE", "iterative system",
                                             "the iterative solver refused the assembled system " + where +
                                                 "; the run ends on every rank"});
    std::fflush(stderr);
}

const IterativeApi& started_module(int& rank, int& size) {
    const IterativeApi& api = iterative_module();
    QuietFloat quiet;  // the libraries' own arithmetic, and their threads, without the run's traps
    check(api.start(rank, size, ending));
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
// of its elements (owned first), its elements and the materials.
struct Part {
    IterativeOptions options;
    std::int64_t nodes = 0, first = 0;
    std::int32_t owned = 0;
    std::vector<std::int32_t> diagonal, off_diagonal, original;  // per owned node
    std::vector<std::int32_t> global;                            // per local node: the system's node
    std::vector<double> xyz;                                     // 3 per local node
    std::vector<std::int8_t> held;                               // 2 per local node: 1 where prescribed
    std::vector<std::int32_t> type, material, npgauss, connec;   // per element; connec local, 1-based
    // The model's material tables as they are.
    std::int32_t materials = 0;
    std::vector<double> props, alpha;
    std::vector<std::int32_t> antype;
    std::vector<char> is_ortho;
    std::vector<Orthotropic> ortho;
    // The elements' records carry the nodal volume shares.
    std::int8_t volume_shares = 0;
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

// Every field of a part in order, through a Writer or a Reader.
template <class Coder, class P>
void code(Coder& c, P& p) {
    auto each = [&c](auto&... v) { (c.io(v), ...); };
    each(p.options.rtol, p.options.max_iterations, p.options.max_restarts, p.options.preconditioner, p.options.lean, p.nodes, p.first, p.owned, p.diagonal,
         p.off_diagonal, p.original, p.global, p.xyz, p.held, p.type, p.material, p.npgauss, p.connec, p.materials,
         p.props, p.alpha, p.antype, p.is_ortho, p.ortho, p.volume_shares);
}

struct Encoder : Writer {
    template <class T>
    void io(const T& v) {
        put(v);
    }
};
struct Decoder : Reader {
    template <class T>
    void io(T& v) {
        get(v);
    }
};

std::vector<char> encode(const Part& p) {
    Encoder w;
    code(w, p);
    return std::move(w.out);
}

bool decode(std::span<const char> bytes, Part& p) {
    Decoder r;
    r.in = bytes;
    code(r, p);
    const std::size_t local = p.global.size(), elements = p.type.size();
    std::size_t slots = 0;
    for (std::int32_t t : p.type) {
        if (!element_kind(t)) return false;
        slots += static_cast<std::size_t>(t);
    }
    for (std::int32_t v : p.connec)
        if (v < 1 || static_cast<std::size_t>(v) > local) return false;
    for (std::int32_t m : p.material)
        if (m < 1 || m > MAXMAT) return false;
    const std::size_t mats = static_cast<std::size_t>(MAXMAT);
    return r.ok && r.at == bytes.size() && p.owned >= 0 && p.diagonal.size() == static_cast<std::size_t>(p.owned) &&
           p.off_diagonal.size() == p.diagonal.size() && p.original.size() == p.diagonal.size() &&
           local >= static_cast<std::size_t>(p.owned) && p.xyz.size() == 3 * local && p.held.size() == 2 * local &&
           p.connec.size() == slots && p.material.size() == elements && p.npgauss.size() == elements &&
           p.props.size() == 4 * mats &&
           p.antype.size() == mats && (p.alpha.empty() || p.alpha.size() == mats) &&
           (p.is_ortho.empty() || p.is_ortho.size() == mats) && p.materials >= 0 && p.materials <= MAXMAT;
}

// The system's equation of a node's direction, or -1 - that for a prescribed one.
std::int64_t equation(std::int64_t node, int d, bool held) {
    std::int64_t eq = 2 * node + d;
    return held ? -1 - eq : eq;
}

// The local model of a part: its nodes and elements renumbered from 1, the
// materials as they are.
void part_model(const Part& p, Model& M) {
    M.NNODES = static_cast<int>(p.global.size());
    M.size_node_tables();
    for (int k = 1; k <= M.NNODES; ++k)
        for (int d = 1; d <= 3; ++d) M.COORD(d, k) = p.xyz[static_cast<std::size_t>(3 * (k - 1) + d - 1)];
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
    M.NMAT = p.materials;
    M.PROPS.v = p.props;
    M.ANTYPE.v = p.antype;
    M.ALPHA.v = p.alpha;
    M.IS_ORTHO.v = p.is_ortho;
    M.ORTHO = p.ortho;
}

// What rank 0 learns of each element a rank computed, in the rank's element
// order: a byte of flags, then AREA, VOLUME and, when the model's kinds
// share their inertial load by volume, VSHARE of every node slot.
constexpr char FOLDED = 1, FAULTED = 2;

std::size_t record_size(bool volume_shares) {
    return 1 + sizeof(double) * (2 + (volume_shares ? MAX_ELEMENT_NODES : 0));
}

void put_record(char* at, const ElementSizes& s, bool folded, bool faulted, bool volume_shares) {
    at[0] = static_cast<char>((folded ? FOLDED : 0) | (faulted ? FAULTED : 0));
    std::memcpy(at + 1, &s.AREA, sizeof(double));
    std::memcpy(at + 1 + sizeof(double), &s.VOLUME, sizeof(double));
    if (volume_shares) std::memcpy(at + 1 + 2 * sizeof(double), &s.VSHARE[1], MAX_ELEMENT_NODES * sizeof(double));
}

// The element's sizes and folded check from its record; false when its
// computation there raised a floating-point exception.
bool get_record(const char* at, bool volume_shares, AssembledElement& out) {
    if (at[0] & FAULTED) return false;
    out.folded = (at[0] & FOLDED) != 0;
    std::memcpy(&out.sizes.AREA, at + 1, sizeof(double));
    std::memcpy(&out.sizes.VOLUME, at + 1 + sizeof(double), sizeof(double));
    if (volume_shares) std::memcpy(&out.sizes.VSHARE[1], at + 1 + 2 * sizeof(double), MAX_ELEMENT_NODES * sizeof(double));
    return true;
}

// The x and y of a part's own nodes, for the rigid-body modes.
std::vector<double> owned_xy(const Part& p) {
    std::vector<double> xy(2 * static_cast<std::size_t>(p.owned));
    for (std::size_t k = 0; k < static_cast<std::size_t>(p.owned); ++k) {
        xy[2 * k] = p.xyz[3 * k];
        xy[2 * k + 1] = p.xyz[3 * k + 1];
    }
    return xy;
}

// The threads of a rank's share of this machine while all its ranks work at
// once (at least 1, at most the run's thread count).
int rank_threads() {
    return std::max(1, std::min(thread_count(), available_processors() / mpi_launch().local_size));
}

// A rank's elements, assembled into its system by the element routines (on
// its share of the threads, added in element order); each element's record
// into `records`. Floating-point exceptions are recorded, not trapped: rank
// 0 computes such an element again, in element order, where the run ends at
// it as on one thread.
IterativeStatus assemble_part(const IterativeApi& api, const Part& p, IterativeSystem& S, std::vector<char>& records) {
    Model M;
    part_model(p, M);
    const bool shares = p.volume_shares != 0;
    const std::size_t size = record_size(shares);
    records.assign(size * static_cast<std::size_t>(M.NELEMS), 0);
    ElementBatches how = ASSEMBLY_BATCHES;
    how.threads = rank_threads();
    ElementSlots slots(batch_size(M.NELEMS, how));
    ElementWork W;
    std::vector<std::int64_t> eq;
    IterativeStatus st = IterativeStatus::Ok;
    for_each_element(
        M.NELEMS, how, W,
        [&](int e, int slot, ElementWork& w) {
            QuietFloat quiet;
            quiet.clear();
            ElementSizes sizes = compute_into(M, e, w, slots, slot);
            put_record(records.data() + size * static_cast<std::size_t>(e - 1), sizes,
                       slots.folded[static_cast<std::size_t>(slot)], quiet.raised(), shares);
            quiet.clear();  // recorded: the loop need not compute it again here
        },
        [&](int e, int slot) {
            eq.clear();
            for (int k = 1; k <= M.nodes_of(e); ++k) {
                std::size_t v = static_cast<std::size_t>(M.CONNEC(k, e) - 1);
                for (int d = 0; d < 2; ++d) eq.push_back(equation(p.global[v], d, p.held[2 * v + static_cast<std::size_t>(d)]));
            }
            QuietFloat quiet;
            if (st == IterativeStatus::Ok) st = api.add_element(S, eq, slots.ke(slot), 2 * M.nodes_of(e));
        });
    return st;
}

}  // namespace

double iterative_run_bytes(std::int64_t nodes, int ranks, int local) {
    const double per_node = ranks == 1 ? 1.5e3 : 2.7e3;
    return per_node * static_cast<double>(nodes) * static_cast<double>(local) / static_cast<double>(ranks);
}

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
    release_records();
}

void IterativeGlobalSystem::release_records() {
    std::vector<std::vector<char>>().swap(records_);
    std::vector<std::int32_t>().swap(position_);
}

void IterativeGlobalSystem::clear(const Model& M) {
    release();
    model_ = &M;
    status = IterativeStatus::Ok;
    singular_eq = 0;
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
    if (iterative_run_bytes(n, ranks, mpi_launch().local_size) > static_cast<double>(usable_memory())) options.lean = true;

    // What may fail for want of memory comes before the other ranks are called.
    NodeGraph G = node_graph(M);
    kept_slot_.assign(static_cast<std::size_t>(2 * n), -1);
    for (std::int64_t v = 0; v < n; ++v)
        for (int d = 0; d < 2; ++d)
            if (M.UBAR(d + 1, static_cast<int>(v + 1)) != FREE) {
                kept_slot_[static_cast<std::size_t>(2 * v + d)] = static_cast<std::int32_t>(kept_.size());
                kept_.emplace_back();
            }
    NRHS = 1;
    FGLOB.assign(static_cast<std::size_t>(2 * n), 0.0);
    added_.assign(static_cast<std::size_t>(2 * n), 0.0);
    volume_shares_ = false;
    for (int e = 1; e <= M.NELEMS && !volume_shares_; ++e) volume_shares_ = kind_of(M, e).volume_shares;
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
    std::vector<std::int64_t> at(static_cast<std::size_t>(ranks) + 1, 0);  // each rank's elements from at[r]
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
        // every rank, in element order, and each one's place among them.
        for (int e = 1; e <= M.NELEMS; ++e) ++at[static_cast<std::size_t>(part_[static_cast<std::size_t>(M.CONNEC(1, e) - 1)]) + 1];
        for (int r = 0; r < ranks; ++r) at[static_cast<std::size_t>(r) + 1] += at[static_cast<std::size_t>(r)];
        std::vector<std::int32_t> elements(static_cast<std::size_t>(M.NELEMS));
        position_.resize(static_cast<std::size_t>(M.NELEMS));
        {
            std::vector<std::int64_t> next(at.begin(), at.end() - 1);
            for (int e = 1; e <= M.NELEMS; ++e) {
                std::size_t r = static_cast<std::size_t>(part_[static_cast<std::size_t>(M.CONNEC(1, e) - 1)]);
                position_[static_cast<std::size_t>(e - 1)] = static_cast<std::int32_t>(next[r] - at[r]);
                elements[static_cast<std::size_t>(next[r]++)] = e;
            }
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
                for (int e : mine)
                    for (int k = 1; k <= M.nodes_of(e); ++k)
                        if (part_[static_cast<std::size_t>(M.CONNEC(k, e) - 1)] != r) ghosts.push_back(M.CONNEC(k, e) - 1);
                std::sort(ghosts.begin(), ghosts.end());
                ghosts.erase(std::unique(ghosts.begin(), ghosts.end()), ghosts.end());
                auto add_node = [&](std::int32_t v) {
                    p.global.push_back(number_[static_cast<std::size_t>(v)]);
                    for (int d = 1; d <= 3; ++d) p.xyz.push_back(M.COORD(d, v + 1));
                    for (int d = 1; d <= 2; ++d) p.held.push_back(M.UBAR(d, v + 1) != FREE);
                };
                for (std::int32_t k = 0; k < p.owned; ++k) add_node(node_of[static_cast<std::size_t>(p.first + k)]);
                for (std::int32_t v : ghosts) add_node(v);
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
                p.materials = M.NMAT;
                p.props = M.PROPS.v;
                p.antype = M.ANTYPE.v;
                p.alpha = M.ALPHA.v;
                p.is_ortho = M.IS_ORTHO.v;
                p.ortho = M.ORTHO;
                p.volume_shares = volume_shares_;
                if (r == 0) return;  // rank 0 keeps its own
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
        std::vector<double> xy = owned_xy(own);
        check(api.create(n, own.first, own.owned, own.diagonal, own.off_diagonal, xy, own.original, options, S));
    }
    seconds_parts = lap();
    // Every rank assembles its elements at once, rank 0 too; then rank 0
    // learns what each rank's elements gave.
    records_.resize(static_cast<std::size_t>(ranks));
    IterativeStatus st = IterativeStatus::Ok;
    try {
        st = assemble_part(api, own, *S, records_[0]);
    } catch (const std::bad_alloc&) {
        st = IterativeStatus::OutOfMemory;
    }
    parts.clear();
    {
        QuietFloat quiet;
        IterativeStatus got = api.gather({}, records_);
        if (st == IterativeStatus::Ok) st = got;
    }
    const std::size_t size = record_size(volume_shares_);
    for (int r = 0; r < ranks && st == IterativeStatus::Ok; ++r)
        if (records_[static_cast<std::size_t>(r)].size() !=
            size * static_cast<std::size_t>(at[static_cast<std::size_t>(r) + 1] - at[static_cast<std::size_t>(r)]))
            st = IterativeStatus::OutOfMemory;  // a rank could not take its part
    check(st);
    seconds_elements = lap();
}

bool IterativeGlobalSystem::assembled_elsewhere(int e, AssembledElement& out) const {
    const Model& M = *model_;
    // The elements of the kept rows pass through add_element.
    for (int k = 1; k <= M.nodes_of(e); ++k)
        for (int d = 0; d < 2; ++d)
            if (kept_slot_[static_cast<std::size_t>(2 * (M.CONNEC(k, e) - 1) + d)] >= 0) return false;
    const std::vector<char>& rec = records_[static_cast<std::size_t>(part_[static_cast<std::size_t>(M.CONNEC(1, e) - 1)])];
    return get_record(rec.data() + record_size(volume_shares_) * static_cast<std::size_t>(position_[static_cast<std::size_t>(e - 1)]),
                      volume_shares_, out);
}

void IterativeGlobalSystem::add_element(const Model& M, int e, const double* KE, int ld) {
    // Only the rows of the prescribed equations, summed in element order:
    // the element's rank has added it to the system.
    const int n = 2 * M.nodes_of(e);
    auto eq_at = [&](int a) { return 2 * (M.CONNEC(a / 2 + 1, e) - 1) + a % 2; };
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
    release_records();  // assembly is over
    const Model& M = *model_;
    const std::int64_t n = M.NNODES;
    const std::size_t neq = static_cast<std::size_t>(2 * n);
    auto at = [&](std::size_t eq) {  // the system's equation
        return static_cast<std::size_t>(2 * number_[eq / 2]) + eq % 2;
    };
    const std::size_t cases = static_cast<std::size_t>(NRHS);
    std::vector<double> rhs(neq * cases), diagonal(neq), x;
    // A free equation takes each case's load; a prescribed one keeps its own
    // diagonal (or 1 where it has none that is positive) and each case's
    // value, which the supports left in its right-hand side.
    for (std::size_t eq = 0; eq < neq; ++eq) {
        std::size_t s = at(eq);
        std::int32_t slot = kept_slot_[eq];
        double dp = 1.0;
        if (slot < 0) {
            diagonal[s] = added_[eq];
        } else {
            double kpp = 0.0;
            for (const auto& [j, k] : kept_[static_cast<std::size_t>(slot)])
                if (j == static_cast<int>(eq) + 1) kpp = k;
            if (kpp > 0.0) dp = kpp;
            diagonal[s] = dp;
        }
        for (std::size_t c = 0; c < cases; ++c) rhs[c * neq + s] = dp * FGLOB[c * neq + eq];
    }
    // The couplings of the prescribed values move to the free equations'
    // right-hand sides: K(j, p) u(p) from the kept row of p (K is symmetric),
    // the prescribed equations in order.
    for (std::size_t p = 0; p < neq; ++p) {
        std::int32_t slot = kept_slot_[p];
        if (slot < 0) continue;
        for (std::size_t c = 0; c < cases; ++c) {
            double u = FGLOB[c * neq + p];
            if (u == 0.0) continue;
            for (const auto& [j, k] : kept_[static_cast<std::size_t>(slot)]) {
                std::size_t q = static_cast<std::size_t>(j - 1);
                if (kept_slot_[q] < 0) rhs[c * neq + at(q)] -= k * u;
            }
        }
    }
    const IterativeApi& api = iterative_module();
    if (ranks > 1) api.signal(1);
    IterativeSolve r;
    {
        QuietFloat quiet;
        r = api.solve(*S, rhs, diagonal, NRHS, x);
        figures = api.figures(*S);
        api.destroy(S);
        S = nullptr;
    }
    std::vector<double>().swap(rhs);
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
    for (std::size_t eq = 0; eq < neq; ++eq) {
        if (kept_slot_[eq] >= 0) continue;  // its value stays
        std::size_t s = at(eq);
        for (std::size_t c = 0; c < cases; ++c) FGLOB[c * neq + eq] = x[c * neq + s];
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
            IterativeSystem* S = nullptr;
            std::vector<double> xy;
            try {
                if (ok) xy = owned_xy(p);
            } catch (const std::bad_alloc&) {
                ok = false;  // as a part it could not take
            }
            if (api.create(p.nodes, p.first, ok ? p.owned : -1, p.diagonal, p.off_diagonal, xy, p.original, p.options,
                           S) != IterativeStatus::Ok)
                continue;
            // A part that cannot be assembled sends no records, which rank 0
            // takes for want of memory.
            std::vector<char> records;
            try {
                if (assemble_part(api, p, *S, records) != IterativeStatus::Ok) records.clear();
            } catch (const std::bad_alloc&) {
                std::vector<char>().swap(records);
            }
            p = Part{};
            std::vector<std::vector<char>> none;
            api.gather(records, none);
            std::vector<char>().swap(records);
            if (api.signal(0) != 1) {
                api.destroy(S);
                break;
            }
            std::vector<double> x;
            api.solve(*S, {}, {}, 0, x);
            api.destroy(S);
        }
        return 0;
    } catch (const IoError&) {
        return 1;  // rank 0 says why
    }
}

}  // namespace planefe

#include "fem/estimate.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "fem/element_kinds.hpp"
#include "fem/element_loop.hpp"
#include "fem/isoparametric.hpp"
#include "fem/materials.hpp"
#include "fem/point_fit.hpp"
#include "platform/fpe.hpp"
#include "platform/workers.hpp"

namespace planefe {
namespace {

// Nodes per task; elements per task and per batch of the element loop.
constexpr int CHUNK = 1024;
constexpr ElementBatches BATCHES{1 << 16, CHUNK};
// The most terms of a patch polynomial.
constexpr int MAX_TERMS = 9;
// The sizes of the patch bases, largest first: each is the leading part of
// the monomials 1, u, v, uv, u^2, v^2, u^2 v, u v^2, u^2 v^2.
constexpr int BASIS_SIZES[] = {9, 8, 6, 4, 3, 1};
// A pivot of the normal equations below this share of the points' count
// (the first diagonal entry: the monomials are at most 1 in magnitude)
// means that the sampling points do not determine that term well enough:
// their noise would reach the fit magnified more than thirty times.
constexpr double RANK_TOLERANCE = 1e-3;

int corners_of(const Model& M, int e) { return kind_of(M, e).corners; }

// Runs f(c) for c = 0..chunks-1 on all threads with the traps masked: the
// loop over the nodes (the elements go through the element loop). When a
// chunk raised a fault, all of them again on this thread with the traps as
// the caller has them, so that the run ends at the first fault in node
// order, as on one thread.
void for_chunks(int chunks, const std::function<void(int)>& f) {
    if (chunks <= 0) return;
    std::vector<char> faulted(static_cast<std::size_t>(chunks), 0);
    {
        Workers threads(std::clamp(chunks, 1, thread_count()));
        threads.run(chunks, [&](int c) {
            FaultWatch watch;
            f(c);
            faulted[static_cast<std::size_t>(c)] = watch.raised();
        });
    }
    if (std::find(faulted.begin(), faulted.end(), 1) != faulted.end())
        for (int c = 0; c < chunks; ++c) f(c);
}

int chunks_of(int count) { return (count + CHUNK - 1) / CHUNK; }

// compute(e, w) for each element with results through the element loop
// (an element that faulted computed again with the traps armed, where the
// run ends); commit(e) for each in element order.
void for_elements(const Model& M, const std::function<void(int e, ElementWork& w)>& compute,
                  const std::function<void(int e)>& commit) {
    ElementWork W;
    for_each_element(
        M.NELEMS, BATCHES, W,
        [&](int e, int, ElementWork& w) {
            if (has_point_results(M, e)) compute(e, w);
        },
        [&](int e, int) {
            if (has_point_results(M, e)) commit(e);
        });
}

// What an element kind and NPGAUSS need: its sampling points and the fit of
// its points' stresses there.
struct KindFits {
    int samples = 0;
    double xi[MAX_SAMPLING_POINTS] = {}, eta[MAX_SAMPLING_POINTS] = {};
    PointFit at_samples;
};

const KindFits& fits_of(int kind, int npg) {
    static const PerRuleTable<KindFits> table([](int k, int n) {
        KindFits F;
        F.samples = element_kind(k)->sampling(F.xi, F.eta);
        F.at_samples = point_fit(k, n, F.xi, F.eta, F.samples);
        return F;
    });
    return table.of(kind, npg);
}

// The stresses of element e at target s of the fit F of its points.
void fitted(const Results& R, int e, const PointFit& F, int s, double out[4]) {
    for (int c = 0; c < 4; ++c) out[c] = 0.0;
    if (F.constant) {
        for (int c = 0; c < 4; ++c) out[c] = R.SIGV(c + 1, 1, e);
        return;
    }
    for (int p = 0; p < F.points; ++p)
        for (int c = 0; c < 4; ++c) out[c] += F.W[s][p] * R.SIGV(c + 1, p + 1, e);
}

// The monomials 1, u, v, uv, u^2, v^2, u^2 v, u v^2, u^2 v^2.
void monomials(double u, double v, double* m) {
    m[0] = 1.0;
    m[1] = u;
    m[2] = v;
    m[3] = u * v;
    m[4] = u * u;
    m[5] = v * v;
    m[6] = u * u * v;
    m[7] = u * v * v;
    m[8] = u * u * v * v;
}

// The compliance C = DMAT^-1 (rows and columns 1..NSTR) of each material
// that elements use, from the elasticity matrix the elements use (isotropic
// or orthotropic).
std::vector<std::array<double, 16>> compliances(const Model& M) {
    std::vector<std::array<double, 16>> C(static_cast<std::size_t>(M.NMAT) + 1);
    std::vector<char> done(C.size(), 0);
    ElementWork W;
    for (int e = 1; e <= M.NELEMS; ++e) {
        int m = M.ELMAT(e);
        if (!has_point_results(M, e) || done[static_cast<std::size_t>(m)]) continue;
        done[static_cast<std::size_t>(m)] = 1;
        int n = nstr_of(M.ANTYPE(m));
        ELEMENT_D(element_material(M, e), W);
        double a[4][8] = {};
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) a[i][j] = W.DMAT(i + 1, j + 1);
            a[i][n + i] = 1.0;
        }
        // Gauss-Jordan on the symmetric positive definite matrix: no pivoting needed.
        for (int c = 0; c < n; ++c) {
            double p = a[c][c];
            for (int j = 0; j < 2 * n; ++j) a[c][j] /= p;
            for (int r = 0; r < n; ++r) {
                if (r == c) continue;
                double f = a[r][c];
                for (int j = 0; j < 2 * n; ++j) a[r][j] -= f * a[c][j];
            }
        }
        std::array<double, 16>& out = C[static_cast<std::size_t>(m)];
        out.fill(0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) out[static_cast<std::size_t>(i * 4 + j)] = a[i][n + j];
    }
    return C;
}

double energy_of(const double* s, const std::array<double, 16>& C, int n) {
    double w = 0.0;
    for (int i = 0; i < n; ++i) {
        double t = 0.0;
        for (int j = 0; j < n; ++j) t += C[static_cast<std::size_t>(i * 4 + j)] * s[j];
        w += s[i] * t;
    }
    return w;
}

// The patch of one node and material: its polynomial in the coordinates
// u = (x - xn) / hx, v = (y - yn) / hy about the node.
struct Patch {
    int terms = 0;  // 0: no patch (the node is no element's corner)
    bool interior = false;
    double hx = 1.0, hy = 1.0;
};

// The working state of one estimate.
struct Work {
    const Model& M;
    const Results& R;
    ErrorEstimate& E;
    // The estimated elements around each node, in element order.
    std::vector<std::size_t> first_adj;
    std::vector<int> adj;
    // Each element's sampling points: positions and stresses.
    std::vector<std::size_t> first_sample;
    std::vector<double> sample_xy;
    std::vector<double> sample_sig;
    // One patch per slot, its coefficients (term, component) at slot x stride.
    std::vector<Patch> patch;
    std::vector<double> coef;
    std::size_t stride = 0;

    std::size_t slot_of(int n, int m) const {
        for (std::size_t s = E.first_slot[static_cast<std::size_t>(n - 1)]; s < E.first_slot[static_cast<std::size_t>(n)]; ++s)
            if (E.slot_material[s] == m) return s;
        return static_cast<std::size_t>(-1);
    }

    // The polynomial of slot s's patch (about node n) at (x, y).
    void evaluate(std::size_t s, int n, double x, double y, double out[4]) const {
        const Patch& P = patch[s];
        double mono[MAX_TERMS];
        monomials((x - M.COORD(1, n)) / P.hx, (y - M.COORD(2, n)) / P.hy, mono);
        const double* a = &coef[s * stride];
        for (int c = 0; c < 4; ++c) out[c] = 0.0;
        for (int t = 0; t < P.terms; ++t)
            for (int c = 0; c < 4; ++c) out[c] += a[t * 4 + c] * mono[t];
    }
};

void build_adjacency(Work& w) {
    const Model& M = w.M;
    std::size_t nodes = static_cast<std::size_t>(M.NNODES);
    w.first_adj.assign(nodes + 1, 0);
    for (int e = 1; e <= M.NELEMS; ++e)
        if (has_point_results(M, e))
            for (int k = 1; k <= M.nodes_of(e); ++k) ++w.first_adj[static_cast<std::size_t>(M.CONNEC(k, e))];
    for (std::size_t n = 1; n <= nodes; ++n) w.first_adj[n] += w.first_adj[n - 1];
    w.adj.assign(w.first_adj[nodes], 0);
    std::vector<std::size_t> next(w.first_adj.begin(), w.first_adj.end() - 1);
    for (int e = 1; e <= M.NELEMS; ++e)
        if (has_point_results(M, e))
            for (int k = 1; k <= M.nodes_of(e); ++k) w.adj[next[static_cast<std::size_t>(M.CONNEC(k, e) - 1)]++] = e;
}

// The distinct materials of the elements around node n, ascending.
int node_materials(const Work& w, int n, int* out, int room) {
    int count = 0;
    for (std::size_t i = w.first_adj[static_cast<std::size_t>(n - 1)]; i < w.first_adj[static_cast<std::size_t>(n)]; ++i) {
        int m = w.M.ELMAT(w.adj[i]);
        int* end = out + count;
        if (std::find(out, end, m) != end) continue;
        if (count < room) out[count] = m;
        ++count;
    }
    std::sort(out, out + std::min(count, room));
    return count;
}

void build_slots(Work& w) {
    const Model& M = w.M;
    ErrorEstimate& E = w.E;
    std::size_t nodes = static_cast<std::size_t>(M.NNODES);
    E.first_slot.assign(nodes + 1, 0);
    int chunks = chunks_of(M.NNODES);
    for_chunks(chunks, [&](int c) {
        std::vector<int> mats(64);
        for (int n = c * CHUNK + 1; n <= std::min(M.NNODES, (c + 1) * CHUNK); ++n) {
            int count = node_materials(w, n, mats.data(), static_cast<int>(mats.size()));
            while (count > static_cast<int>(mats.size())) {
                mats.resize(static_cast<std::size_t>(count));
                count = node_materials(w, n, mats.data(), count);
            }
            E.first_slot[static_cast<std::size_t>(n)] = static_cast<std::size_t>(count);
        }
    });
    for (std::size_t n = 1; n <= nodes; ++n) E.first_slot[n] += E.first_slot[n - 1];
    E.slot_material.assign(E.first_slot[nodes], 0);
    for_chunks(chunks, [&](int c) {
        for (int n = c * CHUNK + 1; n <= std::min(M.NNODES, (c + 1) * CHUNK); ++n) {
            std::size_t at = E.first_slot[static_cast<std::size_t>(n - 1)];
            int room = static_cast<int>(E.first_slot[static_cast<std::size_t>(n)] - at);
            node_materials(w, n, E.slot_material.data() + at, room);
        }
    });
}

void build_samples(Work& w) {
    const Model& M = w.M;
    std::size_t ne = static_cast<std::size_t>(M.NELEMS);
    w.first_sample.assign(ne + 1, 0);
    for (int e = 1; e <= M.NELEMS; ++e)
        w.first_sample[static_cast<std::size_t>(e)] =
            w.first_sample[static_cast<std::size_t>(e - 1)] +
            (has_point_results(M, e) ? static_cast<std::size_t>(fits_of(M.nodes_of(e), M.NPGAUSS(e)).samples) : 0);
    w.sample_xy.assign(2 * w.first_sample[ne], 0.0);
    w.sample_sig.assign(4 * w.first_sample[ne], 0.0);
    for_elements(
        M,
        [&](int e, ElementWork& work) {
            int kind = M.nodes_of(e);
            const KindFits& F = fits_of(kind, M.NPGAUSS(e));
            std::size_t at = w.first_sample[static_cast<std::size_t>(e - 1)];
            for (int s = 0; s < F.samples; ++s) {
                std::size_t i = at + static_cast<std::size_t>(s);
                fitted(w.R, e, F.at_samples, s, &w.sample_sig[4 * i]);
                kind_of(M, e).shape(F.xi[s], F.eta[s], work);
                double x = 0.0, y = 0.0;
                for (int k = 1; k <= kind; ++k) {
                    x += work.SHAPE(k, 1) * M.COORD(1, M.CONNEC(k, e));
                    y += work.SHAPE(k, 1) * M.COORD(2, M.CONNEC(k, e));
                }
                w.sample_xy[2 * i] = x;
                w.sample_xy[2 * i + 1] = y;
            }
        },
        [](int) {});
}

// The patch basis of a set of elements: the terms that all their kinds'
// polynomials share.
int basis_terms(const Model& M, const std::vector<int>& els) {
    int terms = MAX_TERMS;
    for (int e : els) terms = std::min(terms, kind_of(M, e).patch_terms);
    return terms;
}

// The least-squares fit of the polynomial of at most `terms` terms in u =
// (x - xn) / hx, v = (y - yn) / hy to the stresses at the sampling points of
// `els`, about node n, the scales hx and hy the points' largest distances
// from it along x and y (a patch square in u, v keeps the normal equations
// of an elongated patch as well conditioned as a square one's): the
// coefficients (term, component) into a, the scales into hx and hy;
// returns the terms used, those that the points determine (at least 1),
// cut to a basis of the list.
int fit(const Work& w, const std::vector<int>& els, int n, int terms, double& hx, double& hy, double* a) {
    const Model& M = w.M;
    double xn = M.COORD(1, n), yn = M.COORD(2, n);
    hx = hy = 0.0;
    std::size_t points = 0;
    for (int e : els) {
        std::size_t e0 = w.first_sample[static_cast<std::size_t>(e - 1)], e1 = w.first_sample[static_cast<std::size_t>(e)];
        for (std::size_t i = e0; i < e1; ++i)
            hx = std::max(hx, std::fabs(w.sample_xy[2 * i] - xn)), hy = std::max(hy, std::fabs(w.sample_xy[2 * i + 1] - yn));
        points += e1 - e0;
    }
    // Points on a line through the node determine nothing across it.
    if (!(hx > 0.0)) hx = 1.0;
    if (!(hy > 0.0)) hy = 1.0;
    // The normal equations A a = b, b one column per stress component.
    double A[MAX_TERMS][MAX_TERMS] = {}, b[MAX_TERMS][4] = {};
    for (int e : els)
        for (std::size_t i = w.first_sample[static_cast<std::size_t>(e - 1)]; i < w.first_sample[static_cast<std::size_t>(e)]; ++i) {
            double mono[MAX_TERMS];
            monomials((w.sample_xy[2 * i] - xn) / hx, (w.sample_xy[2 * i + 1] - yn) / hy, mono);
            for (int r = 0; r < terms; ++r) {
                for (int q = 0; q <= r; ++q) A[r][q] += mono[r] * mono[q];
                for (int c = 0; c < 4; ++c) b[r][c] += mono[r] * w.sample_sig[4 * i + static_cast<std::size_t>(c)];
            }
        }
    // The Cholesky factor L (lower, in A). The leading block of a factor is
    // the factor of the leading block, so the terms determined are those
    // before the first pivot that fails.
    int determined = 0;
    for (int j = 0; j < terms; ++j) {
        double d = A[j][j];
        for (int k = 0; k < j; ++k) d -= A[j][k] * A[j][k];
        if (!(d > RANK_TOLERANCE * A[0][0])) break;
        A[j][j] = std::sqrt(d);
        for (int r = j + 1; r < terms; ++r) {
            double v = A[r][j];
            for (int k = 0; k < j; ++k) v -= A[r][k] * A[j][k];
            A[r][j] = v / A[j][j];
        }
        ++determined;
    }
    int use = 0;
    for (int size : BASIS_SIZES)
        if (size <= determined && size <= terms && static_cast<std::size_t>(size) <= points) {
            use = size;
            break;
        }
    for (int c = 0; c < 4; ++c) {
        double z[MAX_TERMS];
        for (int r = 0; r < use; ++r) {
            double v = b[r][c];
            for (int k = 0; k < r; ++k) v -= A[r][k] * z[k];
            z[r] = v / A[r][r];
        }
        for (int r = use - 1; r >= 0; --r) {
            double v = z[r];
            for (int k = r + 1; k < use; ++k) v -= A[k][r] * a[k * 4 + c];
            a[r * 4 + c] = v / A[r][r];
        }
    }
    return use;
}

// The patch of slot s: the elements of material m that have node n as a
// corner. Inside the region of m every edge of them at n has two such
// elements; on its boundary or an interface one has only one.
void fit_patch(Work& w, int n, int m, std::size_t s, std::vector<int>& els, std::vector<int>& nbrs) {
    const Model& M = w.M;
    Patch& P = w.patch[s];
    P = Patch{};
    els.clear();
    nbrs.clear();
    for (std::size_t i = w.first_adj[static_cast<std::size_t>(n - 1)]; i < w.first_adj[static_cast<std::size_t>(n)]; ++i) {
        int e = w.adj[i];
        if (M.ELMAT(e) != m) continue;
        int nc = corners_of(M, e), c = 0;
        for (int k = 1; k <= nc; ++k)
            if (M.CONNEC(k, e) == n) c = k;
        if (c == 0) continue;
        els.push_back(e);
        nbrs.push_back(M.CONNEC(c % nc + 1, e));
        nbrs.push_back(M.CONNEC((c + nc - 2) % nc + 1, e));
    }
    if (els.empty()) return;
    std::sort(nbrs.begin(), nbrs.end());
    P.interior = true;
    for (std::size_t i = 0; i < nbrs.size();) {
        std::size_t j = i;
        while (j < nbrs.size() && nbrs[j] == nbrs[i]) ++j;
        if (j - i != 2) P.interior = false;
        i = j;
    }
    P.terms = fit(w, els, n, basis_terms(M, els), P.hx, P.hy, &w.coef[s * w.stride]);
}

// The recovered value of slot s: node n, material m.
void recover_slot(const Work& w, int n, int m, std::size_t s, std::vector<int>& list) {
    const Model& M = w.M;
    double* out = w.E.recovered[s].data();
    const Patch& own = w.patch[s];
    if (own.terms > 0 && own.interior) {
        for (int c = 0; c < 4; ++c) out[c] = w.coef[s * w.stride + static_cast<std::size_t>(c)];
        return;
    }
    // The interior patches whose elements hold n: those of the corners of
    // n's elements of m, each once, in ascending order.
    list.clear();
    for (std::size_t i = w.first_adj[static_cast<std::size_t>(n - 1)]; i < w.first_adj[static_cast<std::size_t>(n)]; ++i) {
        int e = w.adj[i];
        if (M.ELMAT(e) != m) continue;
        for (int k = 1; k <= corners_of(M, e); ++k) list.push_back(M.CONNEC(k, e));
    }
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    double sum[4] = {}, v[4];
    int count = 0;
    for (int c : list) {
        std::size_t sc = w.slot_of(c, m);
        if (w.patch[sc].terms == 0 || !w.patch[sc].interior) continue;
        w.evaluate(sc, c, M.COORD(1, n), M.COORD(2, n), v);
        for (int k = 0; k < 4; ++k) sum[k] += v[k];
        ++count;
    }
    if (count > 0) {
        for (int k = 0; k < 4; ++k) out[k] = sum[k] / count;
        return;
    }
    // No patch inside the region reaches the node (a corner of the region,
    // a region one element wide): a patch about the node of its elements
    // and those around them, as far as its points determine one.
    list.clear();
    for (std::size_t i = w.first_adj[static_cast<std::size_t>(n - 1)]; i < w.first_adj[static_cast<std::size_t>(n)]; ++i) {
        int e = w.adj[i];
        if (M.ELMAT(e) != m) continue;
        for (int k = 1; k <= M.nodes_of(e); ++k) {
            std::size_t q = static_cast<std::size_t>(M.CONNEC(k, e));
            for (std::size_t j = w.first_adj[q - 1]; j < w.first_adj[q]; ++j)
                if (M.ELMAT(w.adj[j]) == m) list.push_back(w.adj[j]);
        }
    }
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    double a[MAX_TERMS * 4], hx = 1.0, hy = 1.0;
    fit(w, list, n, basis_terms(M, list), hx, hy, a);
    for (int c = 0; c < 4; ++c) out[c] = a[c];
}

// Element e's squared error and solution energy norms over its
// integration points.
void element_error(const Work& w, const std::array<double, 16>& C, int e, ElementWork& W, double& err2, double& en2) {
    const Model& M = w.M;
    const Results& R = w.R;
    int m = M.ELMAT(e), type = M.ANTYPE(m), nstr = nstr_of(type), kind = M.nodes_of(e);
    double pi = std::acos(-1.0);
    double thick = type == PLANE_STRESS ? M.THICK(m) : 1.0;
    ElementGeometry G = element_geometry(M, e);
    double star[MAX_ELEMENT_NODES][4];
    for (int k = 1; k <= kind; ++k) {
        const double* v = w.E.recovered[w.slot_of(M.CONNEC(k, e), m)].data();
        for (int c = 0; c < 4; ++c) star[k - 1][c] = v[c];
    }
    const ElementKindRow& row = kind_of(M, e);
    const ElementRule& own = rule_of(row, M.NPGAUSS(e));
    // An element of one point (a three-node triangle, a quadrilateral of one
    // Gauss point) has a constant stress where the recovered one varies: its
    // error is integrated over the points of a richer rule on the same
    // reference element (the six-node triangle's, the 2 x 2 grid).
    bool one = own.points == 1;
    const ElementRule& rule = !one ? own : row.npg_rule ? rule_of(row, 2) : rule_of(*element_kind(TRIANGLE6), 0);
    err2 = en2 = 0.0;
    for (int p = 0; p < rule.points; ++p) {
        row.shape(rule.XIP[p], rule.ETAP[p], W);
        double r = 0.0, s[4] = {};
        for (int k = 0; k < kind; ++k) {
            double N = W.SHAPE(k + 1, 1);
            r += N * G.X[k + 1];
            for (int c = 0; c < 4; ++c) s[c] += N * star[k][c];
        }
        // A clockwise element, a point at a negative radius: their volume
        // as much as the others'.
        double t = type == AXISYMMETRIC ? 2.0 * pi * r : thick;
        double dv = rule.WP[p] * std::fabs(jacobian(kind, G.X, G.Y, W).det() * t);
        double sh[4], diff[4];
        int g = one ? 1 : p + 1;
        for (int c = 0; c < 4; ++c) {
            sh[c] = R.SIGV(c + 1, g, e);
            diff[c] = s[c] - sh[c];
        }
        err2 += dv * energy_of(diff, C, nstr);
        en2 += dv * energy_of(sh, C, nstr);
    }
}

}  // namespace

bool has_point_results(const Model& M, int e) {
    int type = M.ANTYPE(M.ELMAT(e));
    return type >= PLANE_STRESS && type <= AXISYMMETRIC && points_of(M, e) > 0;
}

const double* ErrorEstimate::at(int n, int m) const {
    for (std::size_t s = first_slot[static_cast<std::size_t>(n - 1)]; s < first_slot[static_cast<std::size_t>(n)]; ++s)
        if (slot_material[s] == m) return recovered[s].data();
    return nullptr;
}

std::array<double, 4> ErrorEstimate::average(int n) const {
    std::array<double, 4> v{};
    std::size_t s0 = first_slot[static_cast<std::size_t>(n - 1)], s1 = first_slot[static_cast<std::size_t>(n)];
    for (std::size_t s = s0; s < s1; ++s)
        for (int c = 0; c < 4; ++c) v[static_cast<std::size_t>(c)] += recovered[s][static_cast<std::size_t>(c)];
    if (s1 > s0)
        for (double& c : v) c /= static_cast<double>(s1 - s0);
    return v;
}

void ERROR_ESTIMATE(const Model& M, const Results& R, ErrorEstimate& E) {
    Work w{M, R, E, {}, {}, {}, {}, {}, {}, {}, 0};
    build_adjacency(w);
    build_slots(w);
    build_samples(w);
    std::size_t slots = E.slot_material.size();
    int terms = 1;
    for (int e = 1; e <= M.NELEMS; ++e)
        if (has_point_results(M, e)) terms = std::max(terms, kind_of(M, e).patch_terms);
    w.stride = static_cast<std::size_t>(4 * terms);
    w.patch.assign(slots, Patch{});
    w.coef.assign(slots * w.stride, 0.0);
    int node_chunks = chunks_of(M.NNODES);
    auto each_slot = [&](int c, const std::function<void(int, int, std::size_t)>& f) {
        for (int n = c * CHUNK + 1; n <= std::min(M.NNODES, (c + 1) * CHUNK); ++n)
            for (std::size_t s = E.first_slot[static_cast<std::size_t>(n - 1)]; s < E.first_slot[static_cast<std::size_t>(n)]; ++s)
                f(n, E.slot_material[s], s);
    };
    for_chunks(node_chunks, [&](int c) {
        std::vector<int> els, nbrs;
        each_slot(c, [&](int n, int m, std::size_t s) { fit_patch(w, n, m, s, els, nbrs); });
    });
    E.recovered.assign(slots, {0.0, 0.0, 0.0, 0.0});
    for_chunks(node_chunks, [&](int c) {
        std::vector<int> list;
        each_slot(c, [&](int n, int m, std::size_t s) { recover_slot(w, n, m, s, list); });
    });
    // The patches' storage goes before the elements' errors are summed.
    std::vector<double>().swap(w.coef);
    std::vector<double>().swap(w.sample_xy);
    std::vector<double>().swap(w.sample_sig);

    std::vector<std::array<double, 16>> C = compliances(M);
    std::size_t ne = static_cast<std::size_t>(M.NELEMS);
    E.error.assign(ne, 0.0);
    E.energy.assign(ne, 0.0);
    // Each element's squared error in E.error until its commit, which adds
    // it to the model's in element order and takes its root.
    double err2 = 0.0, en2 = 0.0;
    for_elements(
        M,
        [&](int e, ElementWork& work) {
            double e2 = 0.0, u2 = 0.0;
            element_error(w, C[static_cast<std::size_t>(M.ELMAT(e))], e, work, e2, u2);
            // A material whose DMAT is not positive definite (E < 0, say)
            // gives norms that are magnitudes.
            E.error[static_cast<std::size_t>(e - 1)] = std::fabs(e2);
            E.energy[static_cast<std::size_t>(e - 1)] = std::fabs(u2);
        },
        [&](int e) {
            double& e2 = E.error[static_cast<std::size_t>(e - 1)];
            err2 += e2;
            en2 += E.energy[static_cast<std::size_t>(e - 1)];
            e2 = std::sqrt(e2);
        });
    E.error_norm = std::sqrt(err2);
    E.solution_norm = std::sqrt(en2);
    E.eta = err2 + en2 == 0.0 ? 0.0 : 100.0 * std::sqrt(err2 / (err2 + en2));
}

}  // namespace planefe

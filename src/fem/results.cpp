#include "fem/results.hpp"

#include <algorithm>

#include "fem/assembly.hpp"
#include "fem/gauss.hpp"
#include "fem/materials.hpp"
#include "fem/quad.hpp"
#include "fem/quadratic.hpp"
#include "io/errors.hpp"
#include "platform/fpe.hpp"
#include "platform/progress.hpp"
#include "platform/workers.hpp"

namespace planefe {

int points_of(const Model& M, int e) {
    if (M.nodes_of(e) == TRIANGLE) return 1;
    if (M.nodes_of(e) == TRIANGLE6) return 6;
    int n = M.NPGAUSS(e);
    return n > 0 ? n * n : 0;
}

namespace {

// The points of element e from its records: those of point p at b and db
// plus (p - 1) x stride, rows 1..nstr of nedof values each.
void element_points(const Model& M, const GlobalSystem& K, ElementWork& W, Results& R, int e, const double* b,
                    const double* db, std::size_t stride) {
    int m = M.ELMAT(e);
    int type = M.ANTYPE(m);
    double E = M.E(m), NU = M.NU(m);
    int nstr = nstr_of(type);
    int nn = M.nodes_of(e);
    bool triangle = nn == TRIANGLE;
    bool quadratic = quadratic_kind(nn);
    int n = 1;
    // A triangle has its one point at the centroid and needs no rule; a
    // quadratic element's points come in its rule's order.
    if (quadratic) QUADRATIC_RULE(nn, M.NPGAUSS(e), W);
    if (!triangle && !quadratic) {
        n = M.NPGAUSS(e);
        GAUSS_LEGENDRE(-1.0, 1.0, W.XG, W.WG, n);
    }
    int nedof = 2 * nn;
    double x[MAX_ELEMENT_NODES + 1] = {}, y[MAX_ELEMENT_NODES + 1] = {}, UE[2 * MAX_ELEMENT_NODES + 1] = {};
    for (int k = 1; k <= nn; ++k) {
        int N = M.CONNEC(k, e);
        x[k] = M.COORD(1, N);
        y[k] = M.COORD(2, N);
        UE[2 * k - 1] = K.F(2 * N - 1);
        UE[2 * k] = K.F(2 * N);
    }
    int np = points_of(M, e);
    for (int p = 1; p <= np; ++p) {
        double X = 0.0, Y = 0.0;
        if (triangle) {
            X = (x[1] + x[2] + x[3]) / 3;
            Y = (y[1] + y[2] + y[3]) / 3;
        } else if (quadratic) {
            QUADRATIC_SHAPE(nn, W.XIP[p - 1], W.ETAP[p - 1], W);
            for (int k = 1; k <= nn; ++k) X = X + W.SHAPE(k, 1) * x[k];
            for (int k = 1; k <= nn; ++k) Y = Y + W.SHAPE(k, 1) * y[k];
        } else {
            // Point p of the n x n rule: xi index outer, eta index inner.
            QUAD_SHAPE(W.XG[(p - 1) / n], W.XG[(p - 1) % n], W);
            for (int k = 1; k <= 4; ++k) X = X + W.SHAPE(k, 1) * x[k];
            for (int k = 1; k <= 4; ++k) Y = Y + W.SHAPE(k, 1) * y[k];
        }
        R.XP(p, e) = X;
        R.YP(p, e) = Y;
        const double* B = b + static_cast<std::size_t>(p - 1) * stride;
        const double* DB = db + static_cast<std::size_t>(p - 1) * stride;
        for (int r = 1; r <= nstr; ++r) {
            double s = 0.0;
            for (int q = 1; q <= nedof; ++q) s = s + B[(r - 1) * nedof + (q - 1)] * UE[q];
            R.EPSV(r, p, e) = s;
        }
        for (int r = 1; r <= nstr; ++r) {
            double s = 0.0;
            for (int q = 1; q <= nedof; ++q) s = s + DB[(r - 1) * nedof + (q - 1)] * UE[q];
            R.SIGV(r, p, e) = s;
        }
        for (int r = nstr + 1; r <= 4; ++r) R.EPSV(r, p, e) = R.SIGV(r, p, e) = 0.0;
        // The derived component's division follows the point's sums.
        fp_order(NU, E);
        if (type == PLANE_STRESS) R.EPSV(4, p, e) = -(R.SIGV(1, p, e) + R.SIGV(2, p, e)) * (NU / E);
        if (type == PLANE_STRAIN)
            R.SIGV(4, p, e) = (R.EPSV(1, p, e) + R.EPSV(2, p, e)) * (NU * E) / ((1 + NU) * (1 - 2 * NU));
    }
}

// Element e's points: from the streams at `at` when they are kept, else from
// the records that the element routine writes again (into W only: the
// caller has turned the streaming of records off).
void recover_element(const Model& M, const GlobalSystem& K, ElementWork& W, Results& R, int e, std::size_t at) {
    if (R.keep_records) {
        std::size_t stride = static_cast<std::size_t>(nstr_of(M.ANTYPE(M.ELMAT(e))) * 2 * M.nodes_of(e));
        element_points(M, K, W, R, e, R.BSTREAM.data.data() + at, R.DBSTREAM.data.data() + at, stride);
        return;
    }
    element_matrices(M, e, W, R);
    element_points(M, K, W, R, e, W.BREC, W.DBREC, ElementWork::RECORD);
}

}  // namespace

void GAUSS_POINT_RESULTS(const Model& M, const GlobalSystem& K, ElementWork& W, Results& R,
                         const std::function<void(int e)>& element_done) {
    std::size_t ne = static_cast<std::size_t>(M.NELEMS);
    // Where each element's points and stream records begin.
    R.first_point.assign(ne + 1, 0);
    std::vector<std::size_t> record(R.keep_records ? ne + 1 : 0, 0);
    for (int e = 1; e <= M.NELEMS; ++e) {
        std::size_t k = static_cast<std::size_t>(e);
        std::size_t np = static_cast<std::size_t>(points_of(M, e));
        R.first_point[k] = R.first_point[k - 1] + np;
        if (R.keep_records)
            record[k] = record[k - 1] + np * static_cast<std::size_t>(nstr_of(M.ANTYPE(M.ELMAT(e)))) *
                                            static_cast<std::size_t>(2 * M.nodes_of(e));
    }
    if (R.keep_records) {
        if (record[ne] > R.BSTREAM.data.size() || record[ne] > R.DBSTREAM.data.size())
            throw IoError{E_SCRATCH, "READ", "scratch", "read past the last record of a scratch stream"};
        R.BSTREAM.pos = R.DBSTREAM.pos = record[ne];
    }
    R.EPS.resize(4 * R.first_point[ne]);
    R.SIG.resize(R.EPS.size());
    R.POS.resize(2 * R.first_point[ne]);
    // The recovery may fault (an overflow of a strain, say): each element is
    // watched, and the first one that faulted is done again on this thread
    // with the traps armed, where the run ends as it would on one thread.
    bool streamed = R.stream_records;
    R.stream_records = false;
    constexpr int CHUNK = 256;
    int chunks = (M.NELEMS + CHUNK - 1) / CHUNK;
    std::vector<int> faulted(static_cast<std::size_t>(chunks), 0);
    {
        Workers threads(std::clamp(chunks, 1, thread_count()));
        threads.run(chunks, [&](int c) {
            ElementWork w;
            FaultWatch watch;
            int e1 = std::min(M.NELEMS, (c + 1) * CHUNK);
            for (int e = c * CHUNK + 1; e <= e1; ++e) {
                watch.clear();
                recover_element(M, K, w, R, e, R.keep_records ? record[static_cast<std::size_t>(e - 1)] : 0);
                if (watch.raised() && !faulted[static_cast<std::size_t>(c)]) faulted[static_cast<std::size_t>(c)] = e;
            }
            progress_advance(e1 - c * CHUNK);
        });
    }
    for (int e : faulted)
        if (e) {
            recover_element(M, K, W, R, e, R.keep_records ? record[static_cast<std::size_t>(e - 1)] : 0);
            break;
        }
    R.stream_records = streamed;
    if (element_done)
        for (int e = 1; e <= M.NELEMS; ++e) element_done(e);
}

double residual(const KeptRow& row, const GlobalSystem& K) {
    double s = 0.0;
    for (const auto& [j, k] : row.entries) s = s + k * K.F(j);
    return s - row.f;
}

std::vector<double> REACTIONS(const Model& M, const GlobalSystem& K) {
    std::vector<double> R(static_cast<std::size_t>(M.neq()), 0.0);
    std::size_t kept = 0;
    for (int n = 1; n <= M.NNODES; ++n) {
        for (int d = 1; d <= 2; ++d) {
            int i = 2 * n - 2 + d;
            double& r = R[static_cast<std::size_t>(i - 1)];
            double u = M.UBAR(d, n);
            double x = K.F(i);
            if (u != FREE && u != 0.0) {
                r = residual(K.KEPT[kept++], K);
                continue;  // the residual holds the spring's force as well
            }
            if (u != FREE) r = -((x - u) * PENALTY);
            if (M.SPRING(d, n) != 0.0) r = r - M.SPRING(d, n) * x;
        }
    }
    return R;
}

}  // namespace planefe

#include "fem/results.hpp"

#include "fem/element_kinds.hpp"
#include "fem/element_loop.hpp"
#include "fem/materials.hpp"
#include "io/errors.hpp"
#include "platform/fpe.hpp"
#include "platform/progress.hpp"

namespace planefe {

std::vector<std::size_t> record_offsets(const Model& M) {
    std::vector<std::size_t> at(static_cast<std::size_t>(M.NELEMS) + 1, 0);
    for (int e = 1; e <= M.NELEMS; ++e)
        at[static_cast<std::size_t>(e)] = at[static_cast<std::size_t>(e - 1)] + record_values(M, e);
    return at;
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
    const ElementKindRow& row = kind_of(M, e);
    const ElementRule& rule = rule_of(row, M.NPGAUSS(e));
    ElementGeometry G = element_geometry(M, e);
    int nedof = 2 * nn;
    double UE[2 * MAX_ELEMENT_NODES + 1] = {};
    for (int k = 1; k <= nn; ++k) {
        int N = M.CONNEC(k, e);
        UE[2 * k - 1] = K.F(2 * N - 1);
        UE[2 * k] = K.F(2 * N);
    }
    int np = row.points(M.NPGAUSS(e));
    for (int p = 1; p <= np; ++p) {
        double X, Y;
        row.position(G, rule, p, W, X, Y);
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
// the records that the element routine forms again in W.
void recover_element(const Model& M, const GlobalSystem& K, ElementWork& W, Results& R, int e, std::size_t at) {
    if (R.keep_records) {
        std::size_t stride = static_cast<std::size_t>(nstr_of(M.ANTYPE(M.ELMAT(e))) * 2 * M.nodes_of(e));
        element_points(M, K, W, R, e, R.BSTREAM.data() + at, R.DBSTREAM.data() + at, stride);
        return;
    }
    element_matrices(M, e, W);
    element_points(M, K, W, R, e, W.BREC, W.DBREC, ElementWork::RECORD);
}

// Few commits: each element's results go to a place of their own as they are formed.
constexpr ElementBatches BATCHES{1 << 16, 256};

}  // namespace

void GAUSS_POINT_RESULTS(const Model& M, const GlobalSystem& K, ElementWork& W, Results& R,
                         const std::function<void(int e)>& element_done) {
    std::size_t ne = static_cast<std::size_t>(M.NELEMS);
    // Where each element's points and stream records begin.
    R.first_point.assign(ne + 1, 0);
    for (int e = 1; e <= M.NELEMS; ++e)
        R.first_point[static_cast<std::size_t>(e)] =
            R.first_point[static_cast<std::size_t>(e - 1)] + static_cast<std::size_t>(points_of(M, e));
    std::vector<std::size_t> record;
    if (R.keep_records) {
        record = record_offsets(M);
        if (record[ne] > R.BSTREAM.size() || record[ne] > R.DBSTREAM.size())
            throw IoError{E_SCRATCH, "READ", "scratch", "read past the last record of a scratch stream"};
    }
    R.EPS.assign(4 * R.first_point[ne], 0.0);
    R.SIG.assign(R.EPS.size(), 0.0);
    R.POS.assign(2 * R.first_point[ne], 0.0);
    // The recovery may fault (an overflow of a strain, say): the first
    // element that faulted is done again with the traps armed, where the run
    // ends as it would on one thread.
    for_each_element(
        M.NELEMS, BATCHES, W,
        [&](int e, int, ElementWork& w) {
            recover_element(M, K, w, R, e, R.keep_records ? record[static_cast<std::size_t>(e - 1)] : 0);
        },
        [](int, int) { progress_advance(); });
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

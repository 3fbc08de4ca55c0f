#include "fem/results.hpp"

#include "fem/element_kinds.hpp"
#include "fem/element_loop.hpp"
#include "fem/materials.hpp"
#include "fem/thermal.hpp"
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
// plus (p - 1) x stride, rows 1..nstr of nedof values each. A heated
// element's stresses leave out its free thermal expansion, D (eps - eps0).
void element_points(const Model& M, const double* U, const CaseLoads* L, ElementWork& W, Results& R, int e,
                    const double* b, const double* db, std::size_t stride) {
    int m = M.ELMAT(e);
    int type = M.ANTYPE(m);
    double E = M.E(m), NU = M.NU(m);
    ElementMaterial mat = element_material(M, e);
    bool heated = L && element_heated(M, *L, e);
    int nstr = nstr_of(type);
    int nn = M.nodes_of(e);
    const ElementKindRow& row = kind_of(M, e);
    const ElementRule& rule = rule_of(row, M.NPGAUSS(e));
    ElementGeometry G = element_geometry(M, e);
    int nedof = 2 * nn;
    double UE[2 * MAX_ELEMENT_NODES + 1] = {}, dt[MAX_ELEMENT_NODES + 1] = {};
    for (int k = 1; k <= nn; ++k) {
        int N = M.CONNEC(k, e);
        UE[2 * k - 1] = U[2 * N - 2];
        UE[2 * k] = U[2 * N - 1];
        if (heated) dt[k] = L->DT(N);
    }
    if (heated) ELEMENT_D(mat, W);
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
        double a = 0.0;  // the free expansion alpha DT
        if (heated) {
            double t = point_temperature(row, rule, p, nn, dt, W);
            double eps0[4];
            THERMAL_STRAIN(mat, t, eps0);
            for (int r = 1; r <= nstr; ++r) {
                double s = 0.0;
                for (int k = 1; k <= nstr; ++k) s = s + W.DMAT(r, k) * eps0[k - 1];
                R.SIGV(r, p, e) = R.SIGV(r, p, e) - s;
            }
            a = mat.ALPHA * t;
        }
        if (mat.ortho) {
            ORTHO_OUT_OF_PLANE(type, *mat.ortho, a, &R.EPSV(1, p, e), &R.SIGV(1, p, e));
            continue;
        }
        // The derived component's division follows the point's sums.
        fp_order(NU, E);
        if (type == PLANE_STRESS) R.EPSV(4, p, e) = -(R.SIGV(1, p, e) + R.SIGV(2, p, e)) * (NU / E);
        if (type == PLANE_STRAIN)
            R.SIGV(4, p, e) = (R.EPSV(1, p, e) + R.EPSV(2, p, e)) * (NU * E) / ((1 + NU) * (1 - 2 * NU));
        if (!heated) continue;
        // The expansion along z adds to the thickness strain; held at zero
        // in plane strain it takes the stress -E a / (1 - 2 NU) (with the
        // in-plane stresses' share above: SIGZ = NU (SIGX + SIGY) - E a).
        if (type == PLANE_STRESS) R.EPSV(4, p, e) = R.EPSV(4, p, e) + a;
        if (type == PLANE_STRAIN) R.SIGV(4, p, e) = R.SIGV(4, p, e) - E * a / (1 - 2 * NU);
    }
}

// Element e's points: from the streams at `at` when they are kept, else from
// the records that the element routine forms again in W.
void recover_element(const Model& M, const double* U, const CaseLoads* L, ElementWork& W, Results& R, int e,
                     std::size_t at) {
    if (R.keep_records) {
        std::size_t stride = static_cast<std::size_t>(nstr_of(M.ANTYPE(M.ELMAT(e))) * 2 * M.nodes_of(e));
        element_points(M, U, L, W, R, e, R.BSTREAM.data() + at, R.DBSTREAM.data() + at, stride);
        return;
    }
    element_matrices(M, e, W, false);
    element_points(M, U, L, W, R, e, W.BREC, W.DBREC, ElementWork::RECORD);
}

// Few commits: each element's results go to a place of their own as they are formed.
constexpr ElementBatches BATCHES{1 << 16, 256};

}  // namespace

void GAUSS_POINT_RESULTS(const Model& M, const double* U, const CaseLoads* L, ElementWork& W, Results& R,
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
    R.EPS.resize(4 * R.first_point[ne]);
    R.SIG.resize(R.EPS.size());
    R.POS.resize(2 * R.first_point[ne]);
    // The recovery may fault (an overflow of a strain, say): the first
    // element that faulted is done again with the traps armed, where the run
    // ends as it would on one thread.
    for_each_element(
        M.NELEMS, BATCHES, W,
        [&](int e, int, ElementWork& w) {
            recover_element(M, U, L, w, R, e, R.keep_records ? record[static_cast<std::size_t>(e - 1)] : 0);
        },
        [](int, int) { progress_advance(); });
    if (element_done)
        for (int e = 1; e <= M.NELEMS; ++e) element_done(e);
}

double residual(const KeptRow& row, const double* U, double f) {
    double s = 0.0;
    for (const auto& [j, k] : row.entries) s = s + k * U[j - 1];
    return s - f;
}

std::vector<double> REACTIONS(const Model& M, const CaseLoads& L, const std::vector<KeptRow>& kept,
                              const std::vector<double>& kept_f, const double* U, bool eliminated) {
    std::vector<double> R(static_cast<std::size_t>(M.neq()), 0.0);
    std::size_t k = 0;
    for (int n = 1; n <= M.NNODES; ++n) {
        for (int d = 1; d <= 2; ++d) {
            int i = 2 * n - 2 + d;
            double& r = R[static_cast<std::size_t>(i - 1)];
            double u = L.UBAR(d, n);
            double x = U[i - 1];
            // A row kept for another case's non-zero value is passed over.
            bool is_kept = k < kept.size() && kept[k].eq == i;
            if (is_kept) ++k;
            if (u != FREE && (u != 0.0 || eliminated)) {
                r = residual(kept[k - 1], U, kept_f[k - 1]);
                continue;  // the residual holds the spring's force as well
            }
            if (u != FREE) r = -((x - u) * PENALTY);
            if (M.SPRING(d, n) != 0.0) r = r - M.SPRING(d, n) * x;
        }
    }
    return R;
}

}  // namespace planefe

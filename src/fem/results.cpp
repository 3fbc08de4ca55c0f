#include "fem/results.hpp"

#include "fem/gauss.hpp"
#include "fem/materials.hpp"
#include "fem/quad.hpp"
#include "fem/quadratic.hpp"
#include "io/errors.hpp"
#include "io/fpe.hpp"
#include "io/progress.hpp"

namespace planefe {
namespace {

void read_record(Scratch& s, Small<4, MAX_ELEMENT_DOF>& X, int nstr, int nedof) {
    double rec[4 * MAX_ELEMENT_DOF];
    if (!s.read(rec, static_cast<std::size_t>(nstr * nedof)))
        throw IoError{E_SCRATCH, "READ", "scratch", "read past the last record of a scratch stream"};
    int k = 0;
    for (int r = 1; r <= nstr; ++r)
        for (int q = 1; q <= nedof; ++q) X(r, q) = rec[k++];
}

}  // namespace

int points_of(const Model& M, int e) {
    if (M.nodes_of(e) == TRIANGLE) return 1;
    if (M.nodes_of(e) == TRIANGLE6) return 6;
    int n = M.NPGAUSS(e);
    return n > 0 ? n * n : 0;
}

void GAUSS_POINT_RESULTS(const Model& M, const GlobalSystem& K, ElementWork& W, Results& R,
                         const std::function<void(int e)>& element_done) {
    R.EPS.assign(static_cast<std::size_t>(4) * MAXGP * static_cast<std::size_t>(M.NELEMS), 0.0);
    R.SIG.assign(R.EPS.size(), 0.0);
    R.POS.assign(static_cast<std::size_t>(2) * MAXGP * static_cast<std::size_t>(M.NELEMS), 0.0);
    R.BSTREAM.rewind();
    R.DBSTREAM.rewind();
    for (int e = 1; e <= M.NELEMS; ++e) {
        progress_advance();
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
            read_record(R.BSTREAM, W.BMAT, nstr, nedof);
            read_record(R.DBSTREAM, W.DBMAT, nstr, nedof);
            for (int r = 1; r <= nstr; ++r) {
                double s = 0.0;
                for (int q = 1; q <= nedof; ++q) s = s + W.BMAT(r, q) * UE[q];
                R.EPSV(r, p, e) = s;
            }
            for (int r = 1; r <= nstr; ++r) {
                double s = 0.0;
                for (int q = 1; q <= nedof; ++q) s = s + W.DBMAT(r, q) * UE[q];
                R.SIGV(r, p, e) = s;
            }
            // The derived component's division follows the point's sums.
            fp_order(NU, E);
            if (type == PLANE_STRESS) R.EPSV(4, p, e) = -(R.SIGV(1, p, e) + R.SIGV(2, p, e)) * (NU / E);
            if (type == PLANE_STRAIN)
                R.SIGV(4, p, e) = (R.EPSV(1, p, e) + R.EPSV(2, p, e)) * (NU * E) / ((1 + NU) * (1 - 2 * NU));
        }
        if (element_done) element_done(e);
    }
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

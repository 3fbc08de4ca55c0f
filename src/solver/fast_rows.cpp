// Part 2, the pivoted rows, right-looking over blocks of steps. Each
// pivoted row i starts as its normalised pivot row U(i,.) and then takes
// X(i,j) = X(i,j) - X(i,k)*U(k,j) for every later step k in order, as in
// SOLVE_GJ; the rows are independent and need only the stored U.
//
// The pivoted rows are taken in groups of XG rows (tiles of xr rows, the
// kernels' part2_rows()); X(i,j) of
// row i lives in the upper triangle, at(j,i), free once part 1 is done, and
// starts as U(i,j). Per group: its own steps (k inside the group) first, per
// row left-looking on the columns inside the group and by the kernel on the
// columns left of it; then blocks of KC steps from the group downwards: each
// block first makes its own columns final (kernel for the steps of the block
// right of a column tile, then the tile's own triangle), then applies all
// its steps to every column tile left of it. Every entry thus takes its
// steps k = i-1 down to j+1 one by one in that order, each as
// x = x - X(i,k)*U(k,j) with X(i,k) final, as SOLVE_GJ does; the blocking
// only lets the XG rows of a group share each packed panel of U read from
// memory, and keeps the block's X in cache while its steps sweep the
// columns. Column tiles are aligned to the groups; the few columns left of
// the last full tile are done at the end per entry from their U value.
//
// Skipping zeros in part 2: an X entry starts as its U entry, which can be
// -0 (a division by a negative pivot, or one that underflows, makes one); it
// is -0 later only if it was so all along. Skips over a tile's columns begin
// only when none of their entries is -0 at that point (then they never are
// again), while every U entry and the tile's final X values are finite
// (checked per tile). B is never skipped.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "solver/fast_elim.hpp"

namespace planefe::fast {
namespace {

constexpr int XG = 192;  // rows of a group (a multiple of XC)
constexpr int KC = 512;  // steps of a block (a multiple of XC)
static_assert(XG % (2 * XC) == 0 && (XG / 2) % XR_MAX == 0 && (XG / 2) % (XR_MAX / 2) == 0 && KC % XC == 0 &&
                  XG <= KC,
              "the group's own steps are packed like a block; half a group is whole tiles");

// A list with few gaps is taken whole, which the plain loop does faster
// (taking every step is always exact).
inline bool whole(int nnz, int kt, int kb) { return nnz * 3 >= (kt - kb + 1) * 2; }

// A thread's buffers for its groups, kept from group to group.
struct Scratch {
    std::vector<double> XP;            // the tiles' multipliers of the current block, packed per step
    std::vector<std::uint64_t> xnz;    // per tile, bit k - kp: its packed multipliers are not all zero
    std::vector<char> clean;           // per tile and column tile: seen without -0
    std::vector<int> tile_steps;       // per tile, its list of steps left of the block
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// The full column tiles cmin..g0-1 of a full group of pivoted rows [g0, g1).
struct TiledGroup {
    Elim& E;
    int g0, g1, cmin;
    int xr;      // rows of a tile
    int tiles;   // tiles of the group
    int ctiles;  // XC-column tiles left of it
    bool skip;   // every U entry is finite
    Scratch& S;
    double* rows[XG];  // the rows of each tile, tile t's from rows + t xr
    bool fin[XG];      // every final X of tile t so far is finite
    alignas(64) double P[KC * XC];  // packed U, its rows of XC doubles one cache line each
    // Bit k - kp: the step's packed U row is not all zero.
    std::uint64_t unz[KC / 64];
    int nzk[KC];  // a list of steps
    // Left of a block, where no packed U row of a column tile is all zero, a
    // tile's list of steps depends only on its multipliers: it is made once
    // per block (count -1 until then).
    std::vector<int> tile_count;
    long long done = 0;

    TiledGroup(Elim& e, int g0_, int g1_, int cmin_);
    double* xpt(int t) { return &S.XP[static_cast<std::size_t>(t) * KC * xr]; }
    double* const* tile(int t) const { return rows + t * xr; }
    std::uint64_t* xbits(int t) { return &S.xnz[static_cast<std::size_t>(t) * (KC / 64)]; }
    void xpack(int t, int j0, int j1, int kp);
    void pack(int c0, int k0, int k1);
    bool u_full(int k0, int k1) const;
    int listed(int t, int kp, int kt, int kb, int* out);
    bool may_skip(int t, int c0);
    long listed_steps(int t, int c0, int kp, int kt, int kb, const int* list, int nnz);
    void own_steps();
    void own_rows(int t, int c0);
    void block(int k0, int k1);
    void block_steps(int t, int c0, int k0, int k1, int kb, bool full);
    void own_triangle(int t, int c0, int k0);
    long long run();
};

TiledGroup::TiledGroup(Elim& e, int g0_, int g1_, int cmin_)
    : E(e), g0(g0_), g1(g1_), cmin(cmin_), xr(part2_rows()), tiles((g1_ - g0_) / xr), ctiles((g0_ - cmin_) / XC),
      skip(e.u_finite),
      S(scratch()), tile_count(static_cast<std::size_t>(tiles)) {
    for (int t = 0; t < tiles; ++t) {
        fin[t] = true;
        for (int a = 0; a < xr; ++a) {
            int i = g0 + t * xr + a;
            rows[t * xr + a] = &E.at(0, i);
            for (int j = g0; j < i; ++j)
                if (!std::isfinite(E.X(i, j))) fin[t] = false;
        }
    }
    S.XP.resize(static_cast<std::size_t>(tiles) * KC * xr);
    S.xnz.assign(static_cast<std::size_t>(tiles) * (KC / 64), 0);
    S.clean.assign(static_cast<std::size_t>(tiles) * ctiles, 0);
    S.tile_steps.resize(static_cast<std::size_t>(tiles) * KC);
}

// Tile t's multipliers of columns j0..j1-1, packed per step from kp.
void TiledGroup::xpack(int t, int j0, int j1, int kp) {
    double* xp = xpt(t);
    std::uint64_t* bits = xbits(t);
    for (int j = j0; j < j1; ++j) {
        bool any = false;
        for (int a = 0; a < xr; ++a) {
            double v = tile(t)[a][j];
            xp[(j - kp) * xr + a] = v;
            any = any || v != 0.0;
        }
        if (any) bits[(j - kp) / 64] |= std::uint64_t{1} << ((j - kp) % 64);
    }
}

// Packs U(k, c0..c0+XC-1) for k in [k0, k1) (the entries right of
// the diagonal aside) and marks the rows that are not all zero.
void TiledGroup::pack(int c0, int k0, int k1) {
    std::fill(std::begin(unz), std::end(unz), 0);
    if (c0 + XC <= k0) {
        pack_rows(P, &E.at(0, c0), static_cast<std::size_t>(E.N), k0, k1, unz);
        return;
    }
    // The entries right of the diagonal are not used; they are zeros.
    for (int j = 0; j < XC; ++j) {
        const double* col = &E.at(0, c0 + j);
        int k = k0;
        for (; k < std::min(k1, c0 + j + 1); ++k) P[(k - k0) * XC + j] = 0.0;
        for (; k < k1; ++k) P[(k - k0) * XC + j] = col[k];
    }
    nonzero_rows(P, k1 - k0, unz);
}

// True when no packed U row of steps k0..k1-1 is all zero.
bool TiledGroup::u_full(int k0, int k1) const {
    bool full = true;
    for (int w = 0; full && w <= (k1 - 1 - k0) / 64; ++w) {
        int bits = std::min(64, k1 - k0 - 64 * w);
        full = unz[w] == (bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1);
    }
    return full;
}

// The number of steps kb up to kt (packed from kp) whose products
// are not all zero for tile t; unless they are taken whole, they
// are listed in `out`, ascending.
int TiledGroup::listed(int t, int kp, int kt, int kb, int* out) {
    const std::uint64_t* xb = xbits(t);
    std::uint64_t masks[KC / 64];
    int w0 = (kb - kp) / 64, w1 = (kt - kp) / 64, nnz = 0;
    for (int w = w0; w <= w1; ++w) {
        std::uint64_t m = unz[w] & xb[w];
        int hi = kt - kp - 64 * w, lo = kb - kp - 64 * w;
        if (hi < 63) m &= (std::uint64_t{2} << hi) - 1;
        if (lo > 0) m &= ~((std::uint64_t{1} << lo) - 1);
        masks[w] = m;
        nnz += __builtin_popcountll(m);
    }
    if (whole(nnz, kt, kb)) return nnz;
    int q = 0;
    for (int w = w0; w <= w1; ++w)
        for (std::uint64_t m = masks[w], base = kp + 64 * w; m; m &= m - 1)
            out[q++] = static_cast<int>(base) + __builtin_ctzll(m);
    return nnz;
}

// Zero steps may be skipped only where the skipped products are
// zeros (finite X) and the targets hold no -0, which they then
// never will: targets once seen without -0 are remembered so.
bool TiledGroup::may_skip(int t, int c0) {
    if (!skip || !fin[t]) return false;
    char& known = S.clean[static_cast<std::size_t>(t) * ctiles + (c0 - cmin) / XC];
    if (known) return true;
    for (int a = 0; a < xr; ++a)
        for (int j = 0; j < XC; ++j) {
            double v = tile(t)[a][c0 + j];
            if (v == 0.0 && std::signbit(v)) return false;
        }
    known = 1;
    return true;
}

// Tile t takes the nnz steps between kb and kt (packed from kp) that `listed` found.
long TiledGroup::listed_steps(int t, int c0, int kp, int kt, int kb, const int* list, int nnz) {
    if (whole(nnz, kt, kb)) return x_kernel(tile(t), c0, xpt(t), P, kp, kt, kb, nullptr, 0);
    return x_kernel(tile(t), c0, xpt(t), P, kp, 0, 0, list, nnz);
}

// The group's own steps on the column tiles left of it.
void TiledGroup::own_steps() {
    for (int t = 0; t < tiles; ++t) xpack(t, g0, g0 + t * xr, g0);
    for (int c0 = g0 - XC; c0 >= cmin; c0 -= XC) {
        pack(c0, g0, g1);
        for (int t = 0; t < tiles; ++t) {
            int i0 = g0 + t * xr;
            own_rows(t, c0);
            if (i0 == g0) continue;
            if (!may_skip(t, c0))
                done += x_kernel(tile(t), c0, xpt(t), P, g0, i0 - 1, g0, nullptr, 0);
            else if (int nnz = listed(t, g0, i0 - 1, g0, nzk))
                done += listed_steps(t, c0, g0, i0 - 1, g0, nzk, nnz);
        }
    }
}

// The steps of tile t's own rows on column tile c0: they reach only the rows below them.
void TiledGroup::own_rows(int t, int c0) {
    int i0 = g0 + t * xr;
    for (int k = i0 + xr - 2; k >= i0; --k)
        for (int a = k - i0 + 1; a < xr; ++a) {
            double* x = tile(t)[a];
            for (int j = 0; j < XC; ++j) x[c0 + j] = x[c0 + j] - x[k] * P[(k - g0) * XC + j];
        }
}

// The steps k0..k1-1 on every column tile left of k1: the tiles inside
// the block are made final on the way.
void TiledGroup::block(int k0, int k1) {
    std::fill(S.xnz.begin(), S.xnz.end(), 0);
    std::fill(tile_count.begin(), tile_count.end(), -1);
    for (int c0 = k1 - XC; c0 >= cmin; c0 -= XC) {
        bool inside = c0 >= k0;
        int kb = inside ? c0 + XC : k0;
        pack(c0, k0, k1);
        bool full = !inside && u_full(k0, k1);
        for (int t = 0; t < tiles; ++t) {
            if (kb < k1) block_steps(t, c0, k0, k1, kb, full);
            if (!inside) continue;
            own_triangle(t, c0, k0);
            xpack(t, c0, c0 + XC, k0);
        }
    }
}

// Tile t on column tile c0 takes the block's steps kb..k1-1 (packed from k0).
void TiledGroup::block_steps(int t, int c0, int k0, int k1, int kb, bool full) {
    // With every step skipped the targets are not even read.
    if (!may_skip(t, c0)) {
        done += x_kernel(tile(t), c0, xpt(t), P, k0, k1 - 1, kb, nullptr, 0);
    } else if (full) {
        int& nnz = tile_count[static_cast<std::size_t>(t)];
        int* list = &S.tile_steps[static_cast<std::size_t>(t) * KC];
        if (nnz < 0) nnz = listed(t, k0, k1 - 1, kb, list);
        if (nnz) done += listed_steps(t, c0, k0, k1 - 1, kb, list, nnz);
    } else if (int nnz = listed(t, k0, k1 - 1, kb, nzk)) {
        done += listed_steps(t, c0, k0, k1 - 1, kb, nzk, nnz);
    }
}

// Tile t's own triangle of column tile c0, U(k, j) taken from the pack;
// then its values there are final.
void TiledGroup::own_triangle(int t, int c0, int k0) {
    for (int a = 0; a < xr; ++a) {
        double* x = tile(t)[a];
        for (int k = c0 + XC - 1; k > c0; --k) {
            const double* u = &P[static_cast<std::size_t>(k - k0) * XC];
            for (int j = c0; j < k; ++j) x[j] = x[j] - x[k] * u[j - c0];
        }
        for (int j = c0; j < c0 + XC; ++j)
            if (!std::isfinite(x[j])) fin[t] = false;
    }
}

long long TiledGroup::run() {
    own_steps();
    for (int k1 = g0; k1 > cmin; k1 -= KC) block(std::max(cmin, k1 - KC), k1);
    return done;
}

}  // namespace

void Elim::pivoted_rows() {
    // The elimination's block memory is not needed any more.
    Buffer().swap(U);
    Buffer().swap(MP);
    Buffer().swap(UP);
    int lo = n;
    if (lo == N) return;
    // The normalised right-hand sides of each pivot row, indexed from lo,
    // N - lo apart.
    std::vector<double> ub(static_cast<std::size_t>(N - lo) * static_cast<std::size_t>(NB));
    for (int c = 0; c < NB; ++c) std::copy(rhs(c) + lo, rhs(c) + N, ub.begin() + static_cast<std::ptrdiff_t>(c) * (N - lo));
    // Groups of XG rows from the top; in the lower half, where they take less
    // and less time, of XG/2 rows, so that the last ones to run are short and
    // the threads finish together. Group g has rows [top[g+1], top[g]) (from
    // lo for the last one) and is full if it has its nominal size.
    std::vector<int> top{N}, size;
    while (top.back() > lo) {
        size.push_back(2 * (N - top.back()) < N - lo ? XG : XG / 2);
        top.push_back(top.back() - size.back());
    }
    int groups = static_cast<int>(size.size());
    W.run(groups, [&](int g) {
        int g1 = top[static_cast<std::size_t>(g)], g0 = std::max(lo, g1 - size[static_cast<std::size_t>(g)]);
        pivoted_group(g0, g1, g1 - g0 == size[static_cast<std::size_t>(g)], lo, ub);
    });
}

// The pivoted rows [g0, g1) and their entries of B.
void Elim::pivoted_group(int g0, int g1, bool full, int lo, const std::vector<double>& ub) {
    // X starts as U, the row's normalised pivot row.
    for (int j = lo; j < g1 - 1; ++j)
        for (int i = std::max(g0, j + 1); i < g1; ++i) X(i, j) = at(i, j);
    group_own_columns(g0, g1);
    long long done = 0;
    int cmin = g0 - (g0 - lo) / XC * XC;  // left end of the full column tiles
    if (full && cmin < g0)
        done = TiledGroup(*this, g0, g1, cmin).run();
    else
        cmin = g0;  // a short group (the first rows) is done per entry
    finish_group_rows(g0, g1, cmin, lo, ub);
    pairs += done;
}

// The group's own steps on its own columns, per entry.
void Elim::group_own_columns(int g0, int g1) {
    for (int i = g0; i < g1; ++i)
        for (int j = i - 1; j >= g0; --j) {
            double v = X(i, j);
            for (int k = i - 1; k > j; --k) v = v - X(i, k) * at(k, j);
            X(i, j) = v;
        }
}

// The columns left of the full tiles, per entry, j from the right; then
// the rows' entries of B.
void Elim::finish_group_rows(int g0, int g1, int cmin, int lo, const std::vector<double>& ub) {
    for (int i = g0; i < g1; ++i) {
        for (int j = std::min(cmin, i) - 1; j >= lo; --j) {
            double v = X(i, j);
            for (int k = i - 1; k > j; --k) v = v - X(i, k) * at(k, j);
            X(i, j) = v;
        }
        for (int c = 0; c < NB; ++c) {
            const double* u = ub.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(N - lo);
            double b = u[i - lo];
            for (int k = i - 1; k >= lo; --k) b = b - u[k - lo] * X(i, k);
            rhs(c)[i] = b;
        }
    }
}

}  // namespace planefe::fast

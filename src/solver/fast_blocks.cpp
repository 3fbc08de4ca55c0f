// The block update: the deferred steps of a block (up to BMAX) applied to
// the unpivoted block, per register tile of rt x CT entries, each entry
// taking the block's steps in step order as SOLVE_GJ would have taken them
// one step at a time: the same sequence of roundings. The block's
// multipliers and pivot rows are packed per tile first; then the bounds of
// the pivot search that came near the diagonal are made exact again.
//
// Skipping zeros in the unpivoted block: it starts without -0 (checked with
// finiteness; no skips at all otherwise) and a - p can only give -0 from a
// -0, so it never holds one: skips there are exact whenever the step's pivot
// row and column are finite (the step records it in `ok`; a step that is
// not is forced into every tile's mask).
#include <algorithm>
#include <cmath>

#include "solver/fast_elim.hpp"

namespace planefe::fast {
namespace {

constexpr int CHUNK = 8;  // register tiles of columns per task of a block update

}  // namespace

// A block update's packing: the steps that are never skipped, and per tile
// of rows (columns) the steps whose multipliers (pivot rows) are not all zero there.
struct BlockWork {
    int k;       // steps of the block
    int nt, ng;  // tiles of rows and of columns
    Mask forced;
    std::vector<Mask> rmask, cmask;
    double near;  // half the largest diagonal magnitude
};

void Elim::flush() {
    int k = pending;
    if (k == 0) return;
    ahead.valid = false;  // bounds change

    BlockWork b{k, (n + rt - 1) / rt, (n + CT - 1) / CT, 0, {}, {}, 0.0};
    for (int r = 0; r < k; ++r)
        if (!ok[r]) b.forced |= Mask{1} << r;
    b.rmask.resize(static_cast<std::size_t>(b.nt));
    b.cmask.resize(static_cast<std::size_t>(b.ng));
    W.run(b.nt, [&](int t) { pack_multipliers(b, t); });
    double near = 0.0;
    for (int p = 0; p < n; ++p) near = std::max(near, std::fabs(d[p]));
    b.near = near / 2;
    int chunks = (b.ng + CHUNK - 1) / CHUNK;
    W.run(chunks, [&](int ch) { update_chunk(b, ch); });
    pending = 0;
    n0 = n;
}

// The block's multipliers of row tile t, packed rt per step.
void Elim::pack_multipliers(BlockWork& b, int t) {
    Mask mask = b.forced;
    double* mp = &MP[static_cast<std::size_t>(t) * b.k * rt];
    for (int r = 0; r < b.k; ++r) {
        const double* col = &at(0, panel(r));
        for (int i = 0; i < rt; ++i) {
            int row = t * rt + i;
            double v = row < n ? col[row] : 0.0;
            mp[r * rt + i] = v;
            if (v != 0.0) mask |= Mask{1} << r;
        }
    }
    b.rmask[static_cast<std::size_t>(t)] = mask;
}

// The column tiles of chunk ch: their pivot rows packed CT per step, every
// tile of rows updated, then their bounds made exact where needed.
void Elim::update_chunk(BlockWork& b, int ch) {
    int g0 = ch * CHUNK, g1 = std::min(b.ng, g0 + CHUNK);
    for (int g = g0; g < g1; ++g) {
        Mask mask = b.forced;
        double* up = &UP[static_cast<std::size_t>(g) * b.k * CT];
        for (int r = 0; r < b.k; ++r)
            for (int j = 0; j < CT; ++j) {
                int l = g * CT + j;
                double v = l < n ? U_row(r)[l] : 0.0;
                up[r * CT + j] = v;
                if (v != 0.0) mask |= Mask{1} << r;
            }
        b.cmask[static_cast<std::size_t>(g)] = mask;
    }
    long long done = 0;
    for (int t = 0; t < b.nt; ++t)
        for (int g = g0; g < g1; ++g) done += update_tile(b, t, g);
    exact_bounds_again(b, g0, g1);
    pairs += done;
}

// Tile (t, g) takes the steps whose products are not all zero there; the
// multiply-subtract pairs done are returned.
long long Elim::update_tile(const BlockWork& b, int t, int g) {
    Mask mask = b.rmask[static_cast<std::size_t>(t)] & b.cmask[static_cast<std::size_t>(g)];
    if (!mask) return 0;
    int i0 = t * rt, j0 = g * CT;
    if (i0 + rt > n || j0 + CT > n) return update_edge_tile(b, t, g, mask);
    // A mask with few gaps is taken whole, which the plain loop does
    // faster: a step left out has a zero factor (the other finite)
    // and leaves every target as it is, none being -0.
    int steps = count(mask);
    bool whole = steps * 3 >= b.k * 2;
    tile_update(&at(i0, j0), N, &MP[static_cast<std::size_t>(t) * b.k * rt], &UP[static_cast<std::size_t>(g) * b.k * CT],
                mask, whole ? b.k : 0, i0 + 2 * rt <= n ? &at(i0 + rt, j0) : nullptr);
    return static_cast<long long>(whole ? b.k : steps) * rt * CT;
}

// A tile cut by the block's edge, per entry.
long long Elim::update_edge_tile(const BlockWork& b, int t, int g, Mask mask) {
    const double* mp = &MP[static_cast<std::size_t>(t) * b.k * rt];
    int i0 = t * rt, j0 = g * CT;
    for (int j = j0; j < std::min(n, j0 + CT); ++j)
        for (int i = i0; i < std::min(n, i0 + rt); ++i) {
            double v = at(i, j);
            for (Mask m = mask; m; m &= m - 1) {
                int r = lowest(m);
                v = v - U_row(r)[j] * mp[r * rt + (i - i0)];
            }
            at(i, j) = v;
        }
    return static_cast<long long>(count(mask)) * rt * CT;
}

// Exact bounds again for the columns of tiles g0..g1-1 that changed and
// whose bound has come near the diagonal; the others stay valid as they are.
void Elim::exact_bounds_again(const BlockWork& b, int g0, int g1) {
    for (int g = g0; g < g1; ++g) {
        if (!b.cmask[static_cast<std::size_t>(g)]) continue;
        for (int l = g * CT; l < std::min(n, g * CT + CT); ++l) {
            if (c[l] < b.near) continue;
            const double* col = &at(0, l);
            c[l] = std::max(max_abs(col, 0, l), max_abs(col, l + 1, n));
        }
    }
}

}  // namespace planefe::fast

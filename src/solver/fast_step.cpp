// One elimination step: the pivot row and column are formed from the
// pivot's own row and column with the block's deferred updates that touch
// them (each entry taking its steps in order, as in SOLVE_GJ), the pivot row
// divided by the pivot, B and the diagonal updated at once, and every
// other update of the unpivoted block deferred to the block update
// (fast_blocks.cpp). The step also raises the bounds of the pivot search
// (fast_pivot.cpp), finds the next search's largest diagonal and records
// whether its zero products may be skipped (fast_blocks.cpp says when).
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/fpe.hpp"
#include "solver/fast_elim.hpp"

namespace planefe::fast {
namespace {

// Margin of a bound: each rounded operation errs by at most 2^-53 relative
// (five of them per bound step are covered by the factor), plus an absolute
// term for results in the subnormal range.
constexpr double INFLATE = 1.0 + 0x1p-50;
constexpr double TINY = 0x1p-1070;

}  // namespace

// What a step hands to each part of its run over the rows of the block.
struct StepWork {
    int e;       // the pivot's position, n-1
    int mover;   // the row that takes row e's entries left of column e (columns mover and e trade places); -1 for none
    int parts;
    double pivot;
    double mbound;  // the pivot column's bound
    double* u;      // the pivot row, formed in U
    double* m;      // the pivot column, the multipliers
    // The steps of the block that touch the pivot row, and those that touch the pivot column.
    std::vector<Term> by_row, by_col;
    int lo(int k) const { return static_cast<int>(static_cast<long long>(e) * k / parts); }
};

// What a part finds for the next search, each on its own cache line, written once.
struct alignas(64) StepPart {
    bool u_fin = true, m_fin = true, nan = false;
    double cmax = 0.0;
    Elim::Largest L;
};

// One elimination step; false when the search finds no pivot.
bool Elim::step() {
    Position p = choose_pivot();
    if (p.r < 0) return false;
    eliminate(p);
    return true;
}

void Elim::eliminate(Position p) {
    int pr = p.r, ps = p.s;
    int r_orig = orig[pr], s_orig = orig[ps];
    IPIV[2 * N + s_orig] += 1;
    IPIV[q] = r_orig + 1;
    IPIV[N + q] = s_orig + 1;
    if (pr != ps) {
        // Rows r and s trade places; the block's deferred multipliers go with them.
        swap_rows(pr, ps);
        d[pr] = current_entry(pr, pr);
        d[ps] = current_entry(ps, ps);
    }
    StepWork w;
    w.e = n - 1;
    w.mover = -1;
    if (ps != w.e) {
        swap_positions_in_part(ps, w.e, w.e);
        w.mover = ps;
    }
    w.pivot = d[w.e];
    if (PIVOT) PIVOT[q] = w.pivot;
    // SOLVE_GJ puts 1.0 in the pivot's place before it divides the pivot row,
    // so it forms 1/pivot, an entry of the inverse. The inverse is not kept,
    // but that division overflows for a pivot below 2^-1024 in magnitude,
    // which must end the run here as it does there: it is done, with the
    // traps as they are, and its result dropped.
    double reciprocal = 1.0 / w.pivot;
    __asm__ volatile("" : : "x"(reciprocal));
    for (int c = 0; c < NB; ++c) rhs(c)[w.e] = rhs(c)[w.e] / w.pivot;

    for (int r = 0; r < pending; ++r) {
        double mr = at(w.e, panel(r)), ur = U_row(r)[w.e];
        if (mr != 0.0 || !ok[r]) w.by_row.push_back({U_row(r), mr});
        if (ur != 0.0 || !ok[r]) w.by_col.push_back({&at(0, panel(r)), ur});
    }
    pairs += static_cast<long long>(w.by_row.size() + w.by_col.size()) * w.e;
    w.u = U_row(pending);
    w.m = &at(0, w.e);
    w.parts = std::max(1, std::min(W.size(), w.e / 128));
    // The multipliers are the pivot column's entries off the diagonal, so its
    // bound covers them (after a row swap, the old diagonal among them is at
    // most the pivot, which that column's exact bound then equals): each part
    // raises the bounds of its own columns without waiting for the others.
    w.mbound = c[w.e];
    // Each part stays on one thread from step to step where it can: the rows
    // just below row e, read by the next steps, share its cache lines.
    std::vector<StepPart> part(static_cast<std::size_t>(w.parts));
    W.run_affine(w.parts, w.parts, [&](int k) { step_part(w, k, part[static_cast<std::size_t>(k)]); });
    finish_step(w.e, part);
}

// The entry (t, p) of the unpivoted block with the block's deferred steps.
double Elim::current_entry(int t, int p) {
    double v = at(t, p);
    for (int r = 0; r < pending; ++r) {
        double u = U_row(r)[p];
        double m = at(t, panel(r));
        if ((u == 0.0 || m == 0.0) && ok[r]) continue;
        v = v - u * m;
    }
    return v;
}

void Elim::swap_rows(int i, int j) {
    int parts = std::max(1, std::min(W.size(), n0 / 256));
    W.run(parts, [&](int k) {
        int l1 = static_cast<int>(static_cast<long long>(n0) * (k + 1) / parts);
        for (int l = static_cast<int>(static_cast<long long>(n0) * k / parts); l < l1; ++l)
            std::swap(at(i, l), at(j, l));
    });
    swap_rhs(i, j);
}

// Symmetric swap of positions i and j (both unpivoted), except the
// entries of columns i and j outside rows i and j, which the step's run
// swaps, and the row entries left of column e = n-1, which it moves
// while it reads the pivot row.
void Elim::swap_positions_in_part(int i, int j, int e) {
    for (int t : {i, j}) std::swap(at(t, i), at(t, j));
    for (int l = e; l < n0; ++l) std::swap(at(i, l), at(j, l));
    swap_rhs(i, j);
    for (int r = 0; r < pending; ++r) std::swap(U_row(r)[i], U_row(r)[j]);
    std::swap(d[i], d[j]);
    std::swap(c[i], c[j]);
    std::swap(orig[i], orig[j]);
}

// Columns i and j trade their entries of rows t0..t1-1, row i aside.
void Elim::swap_columns(int i, int j, int t0, int t1) {
    for (int t = t0; t < t1; ++t)
        if (t != i) std::swap(at(t, i), at(t, j));
}

// Part k of the step, for its range of rows of the block: swaps columns
// mover and e (and its share of the rows below e), forms the pivot row,
// normalised (kept in U for the block and in row e for the pivoted rows),
// and the pivot column as it stands, the multipliers, updates B and the
// diagonal, raises the bounds of its columns and finds its largest diagonal
// and bound for the next search.
void Elim::step_part(const StepWork& w, int k, StepPart& P) {
    int l0 = w.lo(k), l1 = w.lo(k + 1);
    take_pivot_row(w, k, l0, l1);
    P.u_fin = normalise_pivot_row(w, l0, l1);
    P.m_fin = form_multipliers(w, l0, l1);
    update_rhs_and_diagonal(w, l0, l1);
    raise_bounds(w, l0, l1, P);
}

// Row e's entries l0..l1-1 as they stand into u, after the columns of
// positions mover and e have traded places.
void Elim::take_pivot_row(const StepWork& w, int k, int l0, int l1) {
    if (w.mover < 0) {
        for (int l = l0; l < l1; ++l) w.u[l] = at(w.e, l);
        return;
    }
    // Row mover's entries, one per cache line, are fetched while the columns are swapped.
    for (int l = l0; l < l1; ++l) __builtin_prefetch(&at(w.mover, l), 1);
    swap_columns(w.mover, w.e, l0, l1);
    long long below = N - w.e - 1;
    swap_columns(w.mover, w.e, w.e + 1 + static_cast<int>(below * k / w.parts),
                 w.e + 1 + static_cast<int>(below * (k + 1) / w.parts));
    for (int l = l0; l < l1; ++l) {
        w.u[l] = at(w.mover, l);
        at(w.mover, l) = at(w.e, l);
    }
}

// The pivot row's deferred steps, then its division by the pivot; true
// when its entries are all finite.
bool Elim::normalise_pivot_row(const StepWork& w, int l0, int l1) {
    sub_terms(w.u, l0, l1, w.by_row.data(), static_cast<int>(w.by_row.size()));
    bool fin = true;
    for (int l = l0; l < l1; ++l) {
        w.u[l] = w.u[l] / w.pivot;
        at(w.e, l) = w.u[l];
        if (!std::isfinite(w.u[l])) fin = false;
    }
    return fin;
}

// The pivot column's deferred steps; true when its entries are all finite.
bool Elim::form_multipliers(const StepWork& w, int l0, int l1) {
    sub_terms(w.m, l0, l1, w.by_col.data(), static_cast<int>(w.by_col.size()));
    bool fin = true;
    for (int t = l0; t < l1; ++t)
        if (!std::isfinite(w.m[t])) fin = false;
    return fin;
}

void Elim::update_rhs_and_diagonal(const StepWork& w, int l0, int l1) {
    for (int c = 0; c < NB; ++c) {
        double* b = rhs(c);
        for (int t = l0; t < l1; ++t) b[t] = b[t] - b[w.e] * w.m[t];
    }
    for (int t = l0; t < l1; ++t) d[t] = d[t] - w.u[t] * w.m[t];
}

// Each column's bound grows by |u| times the pivot column's bound, with the
// margin; the part's largest diagonal and bound are kept for the next search.
void Elim::raise_bounds(const StepWork& w, int l0, int l1, StepPart& P) {
    // Bound arithmetic is not part of the elimination: it must not trap.
    QuietFloat quiet;
    Largest L;
    bool nan = false;
    double cmax = 0.0;
    for (int t = l0; t < l1; ++t) {
        double g = std::fabs(w.u[t]) * w.mbound;
        if (std::isnan(g)) g = INFINITY;
        c[t] = (c[t] + g) * INFLATE + TINY;
        take_diagonal(L, t, std::fabs(d[t]));
        if (std::isnan(c[t])) nan = true;
        cmax = std::max(cmax, c[t]);
    }
    P.L = L;
    P.nan = nan;
    P.cmax = cmax;
}

// The parts' findings joined: the next search's diagonal and bounds, and
// whether the step's zero products may be skipped. The block is applied
// when it is full or the unpivoted block is done.
void Elim::finish_step(int e, const std::vector<StepPart>& part) {
    bool u_fin = true, m_fin = true, nan = false;
    double cmax = 0.0;
    ahead.diagonal = Largest{};
    for (const StepPart& P : part) {
        u_fin = u_fin && P.u_fin;
        m_fin = m_fin && P.m_fin;
        nan = nan || P.nan;
        cmax = std::max(cmax, P.cmax);
        if (P.L.p >= 0) take_diagonal(ahead.diagonal, P.L.p, P.L.D);
    }
    if (!u_fin) u_finite = false;
    ok[pending] = zero_skip && u_fin && m_fin;
    ahead.bounds_below = !nan && cmax < ahead.diagonal.D;
    ahead.valid = true;
    ++pending;
    ++q;
    n = e;
    if (pending == BMAX || n == 0) flush();
}

}  // namespace planefe::fast

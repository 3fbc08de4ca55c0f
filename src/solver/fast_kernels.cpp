// The choice of the kernels' instruction set, and the calls through it.
#include <atomic>

#include "solver/fast_kernels.hpp"

namespace planefe::fast {

namespace plain {
// Each table is defined by the file that includes fast_kernels_body.hpp with this namespace as
// KERNEL_ISA. The extern matters: a const at namespace scope would otherwise be private to its
// file.
extern const Kernels KERNELS;
}
namespace avx2 {
extern const Kernels KERNELS;
}
namespace avx512 {
extern const Kernels KERNELS;
}

namespace {

// Does not test the processor: calling through a table it cannot run ends in an illegal
// instruction, so isa must have passed isa_available.
const Kernels& kernels_of(Isa isa) {
    switch (isa) {
        case Isa::avx512:
            return avx512::KERNELS;
        case Isa::avx2:
            return avx2::KERNELS;
        default:
            return plain::KERNELS;
    }
}

Isa widest() {
    Isa best = Isa::plain;
    // ISAS runs from narrowest to widest, so the last hit wins: with avx2 but no avx512f, best
    // goes plain, avx2 and stays there.
    for (Isa isa : ISAS)
        if (isa_available(isa)) best = isa;
    return best;
}

// Set once at the first call (every thread finds the same), or by use_isa.
std::atomic<int> chosen{-1};

const Kernels& active() { return kernels_of(kernel_isa()); }

}  // namespace

const char* isa_name(Isa isa) {
    switch (isa) {
        case Isa::avx512:
            return "avx512";
        case Isa::avx2:
            return "avx2";
        default:
            return "plain";
    }
}

bool isa_available(Isa isa) {
    // The builtins also ask the operating system whether it keeps the wider registers.
    __builtin_cpu_init();
    switch (isa) {
        case Isa::avx512:
            // Must cover every extension that the kernel file's compiler flags enable, here
            // -mavx512f alone.
            return __builtin_cpu_supports("avx512f");
        case Isa::avx2:
            return __builtin_cpu_supports("avx2");
        default:
            return true;
    }
}

Isa kernel_isa() {
    // Relaxed order is enough, since the number guards no other data and the tables are constants.
    int c = chosen.load(std::memory_order_relaxed);
    if (c < 0) {
        c = static_cast<int>(widest());
        chosen.store(c, std::memory_order_relaxed);
    }
    return static_cast<Isa>(c);
}

bool use_isa(Isa isa) {
    if (!isa_available(isa)) return false;
    chosen.store(static_cast<int>(isa), std::memory_order_relaxed);
    return true;
}

// Follows use_isa, whereas Elim copies it once into rt: switching from avx2 to avx512 during a
// solve would have tile_update read 16 multipliers per step where 8 were packed.
int tile_rows() { return active().rt; }
int part2_rows() { return active().xr; }

void sub_terms(double* y, int lo, int hi, const Term* t, int count) { active().sub_terms(y, lo, hi, t, count); }
double max_abs(const double* x, int lo, int hi) { return active().max_abs(x, lo, hi); }
bool all_plain(const double* x, int n) { return active().all_plain(x, n); }
void tile_update(double* C, int ldc, const double* M, const double* U, Mask mask, int all, const double* next) {
    active().tile_update(C, ldc, M, U, mask, all, next);
}
long x_kernel(double* const* xr, int c0, const double* xp, const double* P, int kp, int kt, int kb, const int* ks,
              int nks) {
    // The count includes the tile's full size: 10 steps on avx2 give 10 * 6 * 8 = 480 pairs.
    return active().x_kernel(xr, c0, xp, P, kp, kt, kb, ks, nks);
}
void pack_rows(double* P, const double* col, std::size_t ld, int k0, int k1, std::uint64_t* bits) {
    active().pack_rows(P, col, ld, k0, k1, bits);
}
void nonzero_rows(const double* P, int rows, std::uint64_t* bits) { active().nonzero_rows(P, rows, bits); }

}  // namespace planefe::fast

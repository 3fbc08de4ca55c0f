// The kernels for AVX2 (this file is compiled with -mavx2).
#define KERNEL_ISA avx2
#define KERNEL_LANES 4
#include "solver/fast_kernels_body.hpp"

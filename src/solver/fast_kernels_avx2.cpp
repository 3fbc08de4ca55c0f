// The kernels for AVX2 (this file is compiled with -mavx2).
#define KERNEL_ISA avx2
#define KERNEL_LANES 4
#define KERNEL_RT 8
#define KERNEL_XR 6
#include "solver/fast_kernels_body.hpp"

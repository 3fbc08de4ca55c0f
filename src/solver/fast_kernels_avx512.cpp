// The kernels for AVX-512 (this file is compiled with -mavx512f).
#define KERNEL_ISA avx512
#define KERNEL_LANES 8
#define KERNEL_RT 16
#define KERNEL_XR 12
#include "solver/fast_kernels_body.hpp"

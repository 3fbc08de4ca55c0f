// The kernels for the baseline instruction set.
#define KERNEL_ISA plain
#define KERNEL_LANES 4
#define KERNEL_RT 8
#define KERNEL_XR 6
#include "solver/fast_kernels_body.hpp"

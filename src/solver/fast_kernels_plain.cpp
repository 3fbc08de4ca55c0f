// The kernels for the baseline instruction set.
#define KERNEL_ISA plain
#define KERNEL_LANES 4
#include "solver/fast_kernels_body.hpp"

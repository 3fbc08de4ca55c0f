// The iterative solver's library, loaded at its first use, and what the
// process learns of an MPI launch before it loads anything.
#pragma once

#include "solver/iterative_system.hpp"

namespace planefe {

// The library's functions; the first call loads it. A library that cannot be
// loaded ends the run with the error report (F6510).
const IterativeApi& iterative_module();

// The rank of this process, the number of processes and how many of them run
// on this machine, as the MPI launcher (mpirun) tells them in the
// environment; 0, 1 and 1 for a process started without one.
struct Launch {
    int rank = 0;
    int size = 1;
    int local_size = 1;
};
Launch mpi_launch();

}  // namespace planefe

#!/usr/bin/env bash
# Installs what planefe and its tools need to build and run: the sparse direct
# solver (CHOLMOD and UMFPACK of SuiteSparse, which bring METIS along), the
# OpenMP build of OpenBLAS (its threads start only when a factorisation runs),
# the reference LAPACK and BLAS (the condition estimate links their static
# libraries, so that no run loads a BLAS for it), cairo for planefe-plot's PNG
# pictures with pkg-config, which finds it, and for the iterative system PETSc
# (Debian's build brings hypre and Open MPI) with Open MPI's mpirun, and METIS's
# headers, whose partitioner divides the model among the ranks.
# Installs only what is missing, so a second run costs a few dpkg queries.
set -euo pipefail

packages=(libsuitesparse-dev libopenblas0-openmp libopenblas-openmp-dev liblapack-dev libblas-dev libcairo2-dev pkg-config
          petsc-dev openmpi-bin libmetis-dev)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

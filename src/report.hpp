// WRITE_REPORT: input echo, displacements, strains and stresses at every
// integration point, support reactions.
#pragma once

namespace planefe {

struct Session;

void WRITE_REPORT(Session& S);

}  // namespace planefe

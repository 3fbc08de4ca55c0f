// READ_MODEL: the input file, section by section, into the model store, with
// the console's progress lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace planefe {

struct Session;

void READ_MODEL(Session& S);

// One item of a free-format read: an integer or a double, with the name that
// an error message gives it. A null value or a slash leaves it unchanged.
struct Slot {
    int* i = nullptr;
    double* d = nullptr;
    const char* what = "";
};

// One free-format read from the input file (unit 1): takes the values the
// slots need, over as many lines as it takes, then skips the rest of the line.
void read_values(Session& S, const std::vector<Slot>& slots);

// One text line of 72 characters.
std::string read_text(Session& S, const char* what);

}  // namespace planefe

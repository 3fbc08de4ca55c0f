// READ_MODEL: the input file, section by section, into the model, with the
// console's progress lines; and the free-format reads it is made of.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "io/files.hpp"
#include "model/model.hpp"

namespace planefe {

void READ_MODEL(Files& S, Model& M);

// One item of a free-format read: an integer or a double, with the name that
// an error message gives it. A null value or a slash leaves it unchanged.
struct Slot {
    int* i = nullptr;
    double* d = nullptr;
    const char* what = "";
};

// One free-format read from the input file (unit 1): takes the values the
// slots need, over as many lines as it takes, then skips the rest of the line.
void read_values(Files& S, std::span<const Slot> slots);
inline void read_values(Files& S, std::initializer_list<Slot> slots) {
    read_values(S, std::span<const Slot>(slots.begin(), slots.size()));
}

// One text line of 72 characters.
std::string read_text(Files& S, const char* what);

}  // namespace planefe

// READ_MODEL: the input file, section by section, into the model, with the
// console's progress lines; and the free-format reads it is made of.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/files.hpp"
#include "model/model.hpp"

namespace planefe {

void READ_MODEL(Files& S, Model& M);

// One item of a free-format read: an integer, a double or a name (a word
// of letters, digits and the characters _ . + -), with the name that an
// error message gives it. A null value or a slash leaves it unchanged.
struct Slot {
    int* i = nullptr;
    double* d = nullptr;
    const char* what = "";
    std::string* s = nullptr;
};

// Why `name` cannot name a case or a combination; empty when it can.
std::string name_fault(std::string_view name);

// One free-format read from the input file (unit 1): takes the values the
// slots need, over as many lines as it takes, then skips the rest of the line.
void read_values(Files& S, std::span<const Slot> slots);
inline void read_values(Files& S, std::initializer_list<Slot> slots) {
    read_values(S, std::span<const Slot>(slots.begin(), slots.size()));
}

// One text line of 72 characters.
std::string read_text(Files& S, const char* what);

}  // namespace planefe

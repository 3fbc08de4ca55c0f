// Numbers as text in the tools' files: the shortest decimal that reads back
// as the same double, and integers, appended to a string.
#pragma once

#include <string>

namespace planefe::tools {

// Appends the shortest text that reads back as v, its exponent as E.
void append_real(std::string& s, double v);
void append_int(std::string& s, long long v);

// The shortest text that reads back as the same double.
std::string real_text(double v);

}  // namespace planefe::tools

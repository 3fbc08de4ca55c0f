// Numbers and texts in the tools' files: the shortest decimal that reads
// back as the same double, integers, and texts escaped for XML.
#pragma once

#include <string>

namespace planefe::tools {

// Appends the shortest text that reads back as v, its exponent as E.
void append_real(std::string& s, double v);
void append_int(std::string& s, long long v);

// The shortest text that reads back as the same double.
std::string real_text(double v);

// A text as the tools' XML files (grids, SVG) hold it in an attribute or an
// element: &, <, > and " escaped.
std::string xml_escaped(const std::string& text);

}  // namespace planefe::tools

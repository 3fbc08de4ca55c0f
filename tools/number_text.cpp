/*
 * Formats numbers through std::to_chars, whose text does not depend on the locale, and escapes
 * text for XML.
 */
#include "number_text.hpp"

#include <charconv>

namespace planefe::tools {

void append_real(std::string& s, double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    for (char* c = buf; c != r.ptr; ++c)
        if (*c == 'e') *c = 'E';
    s.append(buf, r.ptr);
}

void append_int(std::string& s, long long v) {
    // The longest value, -9223372036854775808, takes 20 characters; to_chars adds no terminating
    // null, so r.ptr marks the end.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

std::string real_text(double v) {
    std::string s;
    append_real(s, v);
    return s;
}

std::string xml_escaped(const std::string& t) {
    std::string s;
    for (char c : t) {
        if (c == '&') s += "&amp;";
        else if (c == '<') s += "&lt;";
        else if (c == '>') s += "&gt;";
        else if (c == '"') s += "&quot;";
        else s += c;
    }
    return s;
}

}  // namespace planefe::tools

#include "io/records.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "io/errors.hpp"

namespace planefe {
namespace {

// A double as 0.d1d2...d17 x 10^p, sign apart; zero is "0" with p = 0.
struct Digits {
    bool neg = false;
    bool zero = true;
    char d[17] = {};
    int p = 0;
};

Digits expand(double v) {
    Digits g;
    if (v == 0.0) {
        g.d[0] = '0';
        return g;
    }
    g.zero = false;
    g.neg = std::signbit(v);
    char buf[40];
    // Seventeen significant digits, exactly rounded: d.dddddddddddddddde+XX.
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 16);
    g.d[0] = buf[0];
    for (int k = 1; k < 17; ++k) g.d[k] = buf[k + 1];
    int e = 0;
    std::from_chars(buf + 20, r.ptr, e);
    if (buf[19] == '-') e = -e;
    g.p = e + 1;
    return g;
}

// m significant digits (m >= 0), the first min(m, 16) from the expansion rounded
// half up on the next digit, the rest "0". A carry out of the first digit gives
// "1" followed by m zeros and raises p. Returns the digits; p is updated.
std::string keep(const Digits& g, int m, int& p) {
    p = g.p;
    if (g.zero) return std::string(static_cast<std::size_t>(m), '0');
    int real = m < 16 ? m : 16;
    std::string s(g.d, g.d + real);
    if (g.d[real] >= '5') {
        int k = real - 1;
        while (k >= 0 && s[static_cast<std::size_t>(k)] == '9') {
            s[static_cast<std::size_t>(k)] = '0';
            --k;
        }
        if (k >= 0) {
            ++s[static_cast<std::size_t>(k)];
        } else {
            s.insert(s.begin(), '1');
            ++p;
        }
    }
    s.resize(s.size() + static_cast<std::size_t>(m - real), '0');
    return s;
}

bool all_zero(const std::string& s) { return s.find_first_not_of('0') == std::string::npos; }

std::string justify(const std::string& s, int w) {
    if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

std::string fixed_text(double v, int d) {
    Digits g = expand(v);
    if (!g.zero && g.p < -d) return std::string(".").append(static_cast<std::size_t>(d), '0');
    int p = 0;
    std::string s = keep(g, g.zero ? d : g.p + d, p);
    std::string t = (g.neg && !all_zero(s)) ? "-" : "";
    if (p > 0) {
        t += s.substr(0, static_cast<std::size_t>(p));
        t += '.';
        t += s.substr(static_cast<std::size_t>(p));
    } else {
        t += '.';
        t += std::string(static_cast<std::size_t>(-p), '0');
        t += s;
    }
    return t;
}

std::string exponent_text(int x, int digits, bool letter) {
    std::string n = std::to_string(std::abs(x));
    if (static_cast<int>(n.size()) < digits) n.insert(0, static_cast<std::size_t>(digits) - n.size(), '0');
    return std::string(letter ? "E" : "") + (x < 0 ? "-" : "+") + n;
}

}  // namespace

std::string field_I(std::int32_t v, int w, bool widen) {
    std::string s = std::to_string(v);
    if (widen && static_cast<int>(s.size()) > w) return s;
    return justify(s, w);
}

std::string field_F(double v, int w, int d) { return justify(fixed_text(v, d), w); }

std::string field_E(double v, int w, int d) {
    Digits g = expand(v);
    int p = 0;
    std::string s = keep(g, d, p).substr(0, static_cast<std::size_t>(d));
    std::string t = (g.neg && !all_zero(s)) ? "-." : ".";
    t += s;
    int ex = g.zero ? 0 : p;
    t += std::abs(ex) > 99 ? exponent_text(ex, 3, false) : exponent_text(ex, 2, true);
    return justify(t, w);
}

std::string list_double(double v) {
    Digits g = expand(v);
    if (!g.zero && g.p >= 1 && g.p <= 7) return justify(fixed_text(v, 15), 24);
    int p = 0;
    std::string s = keep(g, 16, p).substr(0, 16);
    std::string t = (g.neg && !all_zero(s)) ? "-" : "";
    t += s[0];
    t += '.';
    t += s.substr(1);
    t += exponent_text(g.zero ? 0 : p - 1, 3, true);
    return justify(t, 24);
}

std::string list_integer(std::int32_t v) { return justify(std::to_string(v), 11); }

std::vector<std::string> list_record(const std::vector<Item>& items) {
    constexpr int WIDTH = 79;  // columns after the record's first blank
    std::vector<std::string> lines(1, " ");
    int left = WIDTH;
    bool after_number = false;
    auto new_line = [&] {
        lines.emplace_back(" ");
        left = WIDTH;
        after_number = false;
    };
    for (const Item& item : items) {
        if (const auto* text = std::get_if<std::string_view>(&item)) {
            std::string_view t = *text;
            for (;;) {
                if (static_cast<int>(t.size()) < left) {
                    lines.back() += t;
                    left -= static_cast<int>(t.size());
                    break;
                }
                lines.back() += t.substr(0, static_cast<std::size_t>(left));
                t.remove_prefix(static_cast<std::size_t>(left));
                left = 0;
                if (t.empty()) break;
                new_line();
            }
            after_number = false;
            continue;
        }
        std::string f = std::holds_alternative<double>(item) ? list_double(std::get<double>(item))
                                                             : list_integer(std::get<std::int32_t>(item));
        int need = static_cast<int>(f.size()) + (after_number ? 1 : 0);
        if (need < left) {
            if (after_number) lines.back() += ' ';
            left -= need;
        } else {
            new_line();
            left -= static_cast<int>(f.size());
        }
        lines.back() += f;
        after_number = true;
    }
    return lines;
}

namespace {

struct Descriptor {
    char kind;  // I, F, E, X, A or $
    int w = 0;
    int d = 0;
};

int number_at(std::string_view s, std::size_t& k) {
    int n = 0;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') n = n * 10 + (s[k++] - '0');
    return n;
}

std::vector<Descriptor> parse_layout(std::string_view layout) {
    std::vector<Descriptor> out;
    std::size_t k = layout.find('(');
    if (k == std::string_view::npos) return out;
    ++k;
    while (k < layout.size() && layout[k] != ')') {
        if (layout[k] == ',' || layout[k] == ' ') {
            ++k;
            continue;
        }
        bool counted = layout[k] >= '0' && layout[k] <= '9';
        int r = counted ? number_at(layout, k) : 1;
        char c = k < layout.size() ? layout[k++] : ')';
        Descriptor desc{c};
        if (c == 'X') {
            desc.w = r;
            r = 1;
        } else if (c == 'I' || c == 'F' || c == 'E') {
            desc.w = number_at(layout, k);
            if (k < layout.size() && layout[k] == '.') {
                ++k;
                desc.d = number_at(layout, k);
            }
        }
        for (int n = 0; n < r; ++n) out.push_back(desc);
    }
    return out;
}

[[noreturn]] void mismatch(char kind) {
    throw IoError{E_LAYOUT, "WRITE", "", std::string("item does not match the edit descriptor ") + kind};
}

}  // namespace

Formatted formatted_record(std::string_view layout, const std::vector<Item>& items, bool widen) {
    Formatted out;
    std::size_t next = 0;
    int pending = 0;  // blanks of nX not yet written
    for (const Descriptor& desc : parse_layout(layout)) {
        switch (desc.kind) {
            case 'X':
                pending += desc.w;
                continue;
            case '$':
                out.keep_open = true;
                continue;
            default:
                break;
        }
        if (next == items.size()) break;
        const Item& item = items[next++];
        out.text.append(static_cast<std::size_t>(pending), ' ');
        pending = 0;
        if (desc.kind == 'A') {
            const auto* t = std::get_if<std::string_view>(&item);
            if (!t) mismatch('A');
            out.text += *t;
        } else if (desc.kind == 'I') {
            const auto* v = std::get_if<std::int32_t>(&item);
            if (!v) mismatch('I');
            out.text += field_I(*v, desc.w, widen);
        } else {
            const auto* v = std::get_if<double>(&item);
            if (!v) mismatch(desc.kind);
            out.text += desc.kind == 'F' ? field_F(*v, desc.w, desc.d) : field_E(*v, desc.w, desc.d);
        }
    }
    return out;
}

}  // namespace planefe

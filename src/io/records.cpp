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

// Appends m significant digits (m >= 0) to `to`, the first min(m, 16) from
// the expansion rounded half up on the next digit, the rest "0". A carry out
// of the first digit gives "1" followed by m zeros and raises p. p is updated.
void keep(std::string& to, const Digits& g, int m, int& p) {
    p = g.p;
    if (g.zero) {
        to.append(static_cast<std::size_t>(m), '0');
        return;
    }
    std::size_t start = to.size();
    int real = m < 16 ? m : 16;
    to.append(g.d, static_cast<std::size_t>(real));
    if (g.d[real] >= '5') {
        std::size_t k = to.size();
        while (k > start && to[k - 1] == '9') to[--k] = '0';
        if (k > start) {
            ++to[k - 1];
        } else {
            to.insert(start, 1, '1');
            ++p;
        }
    }
    to.append(static_cast<std::size_t>(m - real), '0');
}

bool all_zero(const std::string& s, std::size_t from) { return s.find_first_not_of('0', from) == std::string::npos; }

// What `to` holds from `start` on, right-justified in w columns, or w
// asterisks when it is wider.
void justify(std::string& to, std::size_t start, int w) {
    std::size_t n = to.size() - start, width = static_cast<std::size_t>(w);
    if (n > width) {
        to.resize(start);
        to.append(width, '*');
    } else {
        to.insert(start, width - n, ' ');
    }
}

void fixed_text(std::string& to, double v, int d) {
    Digits g = expand(v);
    if (!g.zero && g.p < -d) {
        to += '.';
        to.append(static_cast<std::size_t>(d), '0');
        return;
    }
    std::size_t start = to.size();
    int p = 0;
    keep(to, g, g.zero ? d : g.p + d, p);
    bool minus = g.neg && !all_zero(to, start);
    if (p > 0) {
        to.insert(start + static_cast<std::size_t>(p), 1, '.');
    } else {
        to.insert(start, static_cast<std::size_t>(1 - p), '0');
        to[start] = '.';
    }
    if (minus) to.insert(start, 1, '-');
}

void exponent_text(std::string& to, int x, int digits, bool letter) {
    if (letter) to += 'E';
    to += x < 0 ? '-' : '+';
    char buf[16];
    char* end = std::to_chars(buf, buf + sizeof buf, std::abs(x)).ptr;
    int n = static_cast<int>(end - buf);
    if (n < digits) to.append(static_cast<std::size_t>(digits - n), '0');
    to.append(buf, end);
}

// The value's first d rounded digits, with p as keep leaves it.
void mantissa(std::string& to, const Digits& g, int d, int& p) {
    std::size_t start = to.size();
    keep(to, g, d, p);
    to.resize(start + static_cast<std::size_t>(d));
}

}  // namespace

void append_I(std::string& to, std::int32_t v, int w, bool widen) {
    char buf[16];
    char* end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    std::size_t start = to.size();
    to.append(buf, end);
    if (widen && static_cast<int>(end - buf) > w) return;
    justify(to, start, w);
}

void append_F(std::string& to, double v, int w, int d) {
    std::size_t start = to.size();
    fixed_text(to, v, d);
    justify(to, start, w);
}

void append_E(std::string& to, double v, int w, int d) {
    Digits g = expand(v);
    std::size_t start = to.size();
    to += '.';
    int p = 0;
    mantissa(to, g, d, p);
    if (g.neg && !all_zero(to, start + 1)) to.insert(start, 1, '-');
    int ex = g.zero ? 0 : p;
    if (std::abs(ex) > 99)
        exponent_text(to, ex, 3, false);
    else
        exponent_text(to, ex, 2, true);
    justify(to, start, w);
}

void append_list_double(std::string& to, double v) {
    Digits g = expand(v);
    std::size_t start = to.size();
    if (!g.zero && g.p >= 1 && g.p <= 7) {
        fixed_text(to, v, 15);
    } else {
        int p = 0;
        mantissa(to, g, 16, p);
        bool minus = g.neg && !all_zero(to, start);
        to.insert(start + 1, 1, '.');
        if (minus) to.insert(start, 1, '-');
        exponent_text(to, g.zero ? 0 : p - 1, 3, true);
    }
    justify(to, start, 24);
}

void append_list_integer(std::string& to, std::int32_t v) { append_I(to, v, 11); }

std::string list_double(double v) {
    std::string s;
    append_list_double(s, v);
    return s;
}

std::string list_integer(std::int32_t v) {
    std::string s;
    append_list_integer(s, v);
    return s;
}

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

Layout parse_layout(std::string_view layout) {
    Layout out;
    std::size_t k = layout.find('(');
    if (k == std::string_view::npos) return out;
    ++k;
    auto number_at = [&] {
        int n = 0;
        while (k < layout.size() && layout[k] >= '0' && layout[k] <= '9') n = n * 10 + (layout[k++] - '0');
        return n;
    };
    while (k < layout.size() && layout[k] != ')') {
        if (layout[k] == ',' || layout[k] == ' ') {
            ++k;
            continue;
        }
        bool counted = layout[k] >= '0' && layout[k] <= '9';
        int r = counted ? number_at() : 1;
        char c = k < layout.size() ? layout[k++] : ')';
        Layout::Descriptor desc{c};
        if (c == 'X') {
            desc.w = r;
            r = 1;
        } else if (c == 'I' || c == 'F' || c == 'E') {
            desc.w = number_at();
            if (k < layout.size() && layout[k] == '.') {
                ++k;
                desc.d = number_at();
            }
        }
        for (int n = 0; n < r; ++n) out.fields.push_back(desc);
    }
    return out;
}

namespace {

[[noreturn]] void mismatch(char kind) {
    throw IoError{E_LAYOUT, "WRITE", "", std::string("item does not match the edit descriptor ") + kind};
}

}  // namespace

bool append_formatted(std::string& to, const Layout& layout, std::span<const Item> items, bool widen) {
    bool keep_open = false;
    std::size_t next = 0;
    int pending = 0;  // blanks of nX not yet written
    for (const Layout::Descriptor& desc : layout.fields) {
        switch (desc.kind) {
            case 'X':
                pending += desc.w;
                continue;
            case '$':
                keep_open = true;
                continue;
            default:
                break;
        }
        if (next == items.size()) break;
        const Item& item = items[next++];
        to.append(static_cast<std::size_t>(pending), ' ');
        pending = 0;
        if (desc.kind == 'A') {
            const auto* t = std::get_if<std::string_view>(&item);
            if (!t) mismatch('A');
            to += *t;
        } else if (desc.kind == 'I') {
            const auto* v = std::get_if<std::int32_t>(&item);
            if (!v) mismatch('I');
            append_I(to, *v, desc.w, widen);
        } else {
            const auto* v = std::get_if<double>(&item);
            if (!v) mismatch(desc.kind);
            if (desc.kind == 'F')
                append_F(to, *v, desc.w, desc.d);
            else
                append_E(to, *v, desc.w, desc.d);
        }
    }
    return keep_open;
}

Formatted formatted_record(std::string_view layout, const std::vector<Item>& items, bool widen) {
    Formatted out;
    out.keep_open = append_formatted(out.text, parse_layout(layout), items, widen);
    return out;
}

}  // namespace planefe

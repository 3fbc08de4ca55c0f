#include "io/records.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// v is finite: the callers show an infinity or a NaN as a field of asterisks.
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

// The fast paths of the fields F and E. The rules round the value's 17-digit
// expansion (itself rounded to nearest, ties to even) half up on the first
// digit dropped. Let x be |v| scaled so that the digits kept are its integer
// part, m of them: 10^(m-1) <= x < 10^m. The 17-digit expansion moves x by
// at most half a unit of its 17th digit, 10^(m-17)/2 <= x 10^-16 / 2, and
// never past an integer N (N 10^-d has fewer than 17 digits: the expansion
// keeps it). The computed x (the power of ten and the product each rounded
// once) errs by less than x 2^-52. So x rounds half up to the integer of the
// rules wherever the fraction of the computed x is farther than x 10^-14
// (more than thirty times both) from 1/2: near an integer either side gives
// that integer, and a carry into a new digit is the same whether x fell just
// below 10^m or the next exponent was taken with x just at 10^(m-1). Within
// the margin of 1/2 the exact expansion decides.
constexpr int POW_LO = -307, POW_HI = 307;  // normal powers of ten

struct Powers {
    double p[POW_HI - POW_LO + 1];
    Powers() {
        // Each power correctly rounded, as the library reads it.
        for (int k = POW_LO; k <= POW_HI; ++k) {
            char text[16];
            std::snprintf(text, sizeof text, "1e%d", k);
            p[k - POW_LO] = std::strtod(text, nullptr);
        }
    }
};

// 10^k for POW_LO <= k <= POW_HI.
double power(int k) {
    static const Powers table;
    return table.p[k - POW_LO];
}

constexpr std::uint64_t TEN[16] = {1ULL,
                                   10ULL,
                                   100ULL,
                                   1000ULL,
                                   10000ULL,
                                   100000ULL,
                                   1000000ULL,
                                   10000000ULL,
                                   100000000ULL,
                                   1000000000ULL,
                                   10000000000ULL,
                                   100000000000ULL,
                                   1000000000000ULL,
                                   10000000000000ULL,
                                   100000000000000ULL,
                                   1000000000000000ULL};

// The same as doubles, exact.
constexpr double TEN_D[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// x (0 <= x < 10^13) rounded half up to the integer q, unless its fraction
// lies within the margin of 1/2.
bool clear_round(double x, std::uint64_t& q) {
    auto whole = static_cast<std::int64_t>(x);
    double frac = x - static_cast<double>(whole);
    double margin = x * 1e-14;
    if (frac >= 0.5 - margin && frac <= 0.5 + margin) return false;
    q = static_cast<std::uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
    return true;
}

// The F field's digits: q = |v| x 10^d rounded by the rules, for a finite v.
bool fast_fixed(double a, int d, std::uint64_t& q) {
    if (d < 0 || d > 15 || !(a < 1e13)) return false;
    double x = a * power(d);
    return x < 1e13 && clear_round(x, q);
}

// The E field's d digits q (10^(d-1) <= q < 10^d) and exponent p by the
// rules, for a normal |v| = a.
bool fast_exponent(double a, int d, std::uint64_t& q, int& p) {
    if (d < 1 || d > 12 || !(a >= 0x1p-1022 && a <= 1.7976931348623157e308)) return false;
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    // a = f 2^e2 with 1/2 <= f < 1, so 10^(p-1) <= a < 10^p for p the
    // guess floor((e2 - 1) log10 2) + 1 or the next (78913 / 2^18 is log10 2
    // to the digits that make the guess exact here); the next is taken when
    // x comes out at 10^d or more.
    int e2 = static_cast<int>(bits >> 52) - 1022;
    p = ((e2 - 1) * 78913 >> 18) + 1;
    if (d - p - 1 < POW_LO || d - p > POW_HI) return false;
    double x = a * power(d - p);
    if (x >= TEN_D[d]) x = a * power(d - ++p);
    if (!(x >= TEN_D[d - 1] && x < TEN_D[d]) || !clear_round(x, q)) return false;
    if (q == TEN[d]) {
        // A carry out of the first digit.
        q = TEN[d - 1];
        ++p;
    }
    return true;
}

// The n decimal digits of q (q < 10^n) at out, with leading zeros.
char* put_digits(char* out, std::uint64_t q, int n) {
    for (int k = n - 1; k >= 0; --k) {
        out[k] = static_cast<char>('0' + q % 10);
        q /= 10;
    }
    return out + n;
}

// The text at buf..end, right-justified in w columns, or w asterisks when wider.
void put_field(std::string& to, const char* buf, const char* end, int w) {
    auto n = static_cast<std::size_t>(end - buf), width = static_cast<std::size_t>(w);
    to.append(width, n > width ? '*' : ' ');
    if (n <= width) std::memcpy(&to[to.size() - n], buf, n);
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

void append_F_exact(std::string& to, double v, int w, int d) {
    if (!std::isfinite(v)) {
        to.append(static_cast<std::size_t>(w), '*');
        return;
    }
    std::size_t start = to.size();
    fixed_text(to, v, d);
    justify(to, start, w);
}

void append_F(std::string& to, double v, int w, int d) {
    std::uint64_t q = 0;
    if (!fast_fixed(std::fabs(v), d, q)) {
        append_F_exact(to, v, w, d);
        return;
    }
    char buf[40];
    char* end = buf;
    if (q != 0 && std::signbit(v)) *end++ = '-';
    std::uint64_t whole = q / TEN[d];
    if (whole > 0) {
        int n = 1;
        while (n < 15 && whole >= TEN[n]) ++n;
        end = put_digits(end, whole, n);
    }
    *end++ = '.';
    end = put_digits(end, q % TEN[d], d);
    put_field(to, buf, end, w);
}

void append_E(std::string& to, double v, int w, int d) {
    std::uint64_t q = 0;
    int p = 0;
    if (v == 0.0 ? d > 15 : !fast_exponent(std::fabs(v), d, q, p)) {
        append_E_exact(to, v, w, d);
        return;
    }
    // Zero: d zeros and the exponent 0, without a sign.
    char buf[40];
    char* end = buf;
    if (v != 0.0 && std::signbit(v)) *end++ = '-';
    *end++ = '.';
    end = put_digits(end, q, d);
    if (p > 99 || p < -99) {
        *end++ = p < 0 ? '-' : '+';
        end = put_digits(end, static_cast<std::uint64_t>(std::abs(p)), 3);
    } else {
        *end++ = 'E';
        *end++ = p < 0 ? '-' : '+';
        end = put_digits(end, static_cast<std::uint64_t>(std::abs(p)), 2);
    }
    put_field(to, buf, end, w);
}

void append_E_exact(std::string& to, double v, int w, int d) {
    if (!std::isfinite(v)) {
        to.append(static_cast<std::size_t>(w), '*');
        return;
    }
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
    if (!std::isfinite(v)) {
        to.append(24, '*');
        return;
    }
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

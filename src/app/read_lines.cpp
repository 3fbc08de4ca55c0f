/*
 * Splits a block of text into lines and parses the leading numbers of each by a pattern, on
 * several threads when the block is large. parse_lines cuts the text at line starts, counts the
 * lines of each part, sums the counts into each part's first table index and only then parses, so
 * the threads fill separate ranges of one table without a lock. LinesAhead::line_at later finds a
 * line by its file offset from the recorded line ends.
 */
#include "app/read_lines.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/workers.hpp"

namespace planefe {
namespace {

// Below this much text the lines are parsed by the calling thread alone.
constexpr std::size_t ALONE = std::size_t{1} << 18;

bool blank(char c) { return c == ' ' || c == '\t'; }

// The line [from, to) (`to` at its line feed) by the pattern.
void parse_line(const char* from, const char* to, std::string_view pattern, LineValues& out) {
    if (to > from && to[-1] == '\r') --to;  // part of the line end
    const char* p = from;
    int reals = 0;
    std::uint8_t k = 0;
    for (; k < pattern.size(); ++k) {
        while (p < to && blank(*p)) ++p;
        const char* t = p;
        while (p < to && !blank(*p)) ++p;
        std::string_view tok(t, static_cast<std::size_t>(p - t));
        // A blank line or one with too few values stops here, with fewer plain values than the
        // pattern has letters.
        if (tok.empty()) break;
        // With the pattern IRR, "7 1.5 2" sets i[0], x[0] and x[1].
        bool plain = pattern[k] == 'I' ? plain_integer(tok, out.i[k]) : plain_real(tok, out.x[reals++]);
        if (!plain) break;
    }
    // Text after the last value of the pattern is not looked at and leaves no trace here.
    out.plain = k;
}

// A part must end just past a line feed; otherwise memchr would return null for its last line.
void parse_part(const char* text, std::size_t from, std::size_t to, std::string_view pattern, LineValues* out) {
    while (from < to) {
        const char* nl = static_cast<const char*>(std::memchr(text + from, '\n', to - from));
        std::size_t end = static_cast<std::size_t>(nl - text) + 1;
        parse_line(text + from, nl, pattern, *out);
        // Counted from the start of the whole text, not of the part; 32 bits hold it only for a
        // text below 4 GiB.
        out->end = static_cast<std::uint32_t>(end);
        ++out;
        from = end;
    }
}

}  // namespace

bool digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// For "12.5E3" whole is 2 and the exponent 3, so scale is 5 and 12500 lies below 10^5. Leading
// zeros count as well, which only loosens the bound.
bool real_form(std::string_view s, bool& decimal, long& scale) {
    std::size_t k = 0;
    decimal = true;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    std::size_t mantissa = 0, whole = 0;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k, ++mantissa, ++whole;
    if (k < s.size() && s[k] == '.') {
        ++k;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k, ++mantissa;
    }
    // "5." and ".5" pass, a sign or a point alone does not.
    if (mantissa == 0) return false;
    long exponent = 0;
    if (k < s.size() && (s[k] == 'E' || s[k] == 'e' || s[k] == 'D' || s[k] == 'd')) {
        decimal = s[k] == 'E' || s[k] == 'e';
        ++k;
        bool negative = false;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) negative = s[k++] == '-';
        if (!digits(s.substr(k))) return false;
        // The cap keeps a long row of exponent digits from overflowing.
        for (; k < s.size(); ++k) exponent = std::min(exponent * 10 + (s[k] - '0'), 100000L);
        if (negative) exponent = -exponent;
    }
    scale = static_cast<long>(whole) + exponent;
    return k == s.size();
}

bool plain_integer(std::string_view tok, std::int32_t& v) {
    std::string_view body = tok;
    bool neg = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        neg = body[0] == '-';
        body.remove_prefix(1);
    }
    // Ten digits fit easily in long long; the 32-bit range is checked once the sign is applied, so
    // -2147483648 passes and 2147483648 does not.
    if (body.empty() || body.size() > 10) return false;
    long long n = 0;
    for (char c : body) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (neg) n = -n;
    if (n > INT_MAX || n < INT_MIN) return false;
    v = static_cast<std::int32_t>(n);
    return true;
}

bool plain_real(std::string_view tok, double& v) {
    bool decimal = true;
    long scale = 0;
    char text[64];
    // One byte of text is kept for the terminator strtod needs, and the bound on scale keeps the
    // result from overflowing to infinity. real_form must run before decimal and scale are tested,
    // as it sets them.
    if (tok.size() >= sizeof text || !real_form(tok, decimal, scale) || !decimal || scale > 300) return false;
    std::memcpy(text, tok.data(), tok.size());
    text[tok.size()] = '\0';
    v = std::strtod(text, nullptr);
    return true;
}

void parse_lines(std::string_view text, std::string_view pattern, int threads, LineTable& lines) {
    const std::size_t size = text.size();
    const std::size_t parts = size < ALONE ? 1 : static_cast<std::size_t>(std::max(1, threads));
    // Each part begins at a line's start.
    std::vector<std::size_t> cut(parts + 1, size);
    cut[0] = 0;
    for (std::size_t p = 1; p < parts; ++p) {
        // Starts from an even share of the text, or from the previous cut when a long line ran
        // past that share; a part may then be empty.
        std::size_t at = std::max(cut[p - 1], size / parts * p);
        const void* nl = at < size ? std::memchr(text.data() + at, '\n', size - at) : nullptr;
        cut[p] = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1 : size;
    }
    std::vector<std::size_t> first(parts + 1, 0);
    auto count = [&](int p) {
        auto q = static_cast<std::size_t>(p);
        // Stored one place up, so that the running sum turns counts 3, 5, 2 into the starts 0, 3,
        // 8 and the total 10.
        first[q + 1] = static_cast<std::size_t>(std::count(text.data() + cut[q], text.data() + cut[q + 1], '\n'));
    };
    auto parse = [&](int p) {
        auto q = static_cast<std::size_t>(p);
        parse_part(text.data(), cut[q], cut[q + 1], pattern, lines.data() + first[q]);
    };
    if (parts == 1) {
        count(0);
        lines.resize(first[1]);
        parse(0);
        return;
    }
    Workers W(static_cast<int>(parts));
    W.run(static_cast<int>(parts), count);
    for (std::size_t p = 0; p < parts; ++p) first[p + 1] += first[p];
    // The table must have its full size before the parsing threads write through its data pointer.
    lines.resize(first[parts]);
    W.run(static_cast<int>(parts), parse);
}

std::int64_t LinesAhead::line_at(std::uint64_t at) const {
    if (lines.empty() || at < first) return -1;
    if (at == first) return 0;
    std::uint64_t rel = at - first;
    auto it = std::lower_bound(lines.begin(), lines.end(), rel,
                               [](const LineValues& l, std::uint64_t r) { return l.end < r; });
    if (it == lines.end() || it->end != rel) return -1;
    std::int64_t k = (it - lines.begin()) + 1;
    return k < static_cast<std::int64_t>(lines.size()) ? k : -1;
}

}  // namespace planefe

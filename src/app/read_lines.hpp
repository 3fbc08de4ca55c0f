// Whole lines of plain records taken ahead, on all threads: the bulk of the
// node and element sections of a large model. A line is taken only where
// its leading values are plain numbers set off by blanks, which the value by
// value reading would give alike; any other line (a continued record, a
// comma, a slash, a repeat count, a D exponent, a fault) is read value by
// value as before, and its faults reported as before.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/model.hpp"
#include "platform/no_init.hpp"

namespace planefe {

// One line of the text: where it ends and its leading plain values.
struct LineValues {
    std::uint32_t end;   // offset just past its line feed, from the text's start
    std::uint8_t plain;  // leading values that are plain, as the pattern asks
    // The first `plain` values: the integers at their place in the pattern,
    // the reals in their order; the others are not set.
    std::int32_t i[MAX_ELEMENT_NODES];
    double x[3];
};
// Set line by line as they are parsed, on all threads.
using LineTable = std::vector<LineValues, NoInit<LineValues>>;

// Whether `s` is digits alone, at least one.
bool digits(std::string_view s);

// Whether `s` is a real as a read takes it: an optional sign, digits with or
// without a point, an optional exponent by E or D. `decimal` is set when the
// exponent letter is not D (the text reads as it is); `scale` bounds the
// decimal exponent of the value: below 10^scale.
bool real_form(std::string_view s, bool& decimal, long& scale);

// A plain integer: an optional sign and at most 10 digits, within 32 bits.
bool plain_integer(std::string_view tok, std::int32_t& v);
// A plain real: an optional sign, digits with or without a point, an
// optional E exponent, of a magnitude below 1E300; converted as the reading
// value by value converts it.
bool plain_real(std::string_view tok, double& v);

// The lines of `text`, which ends with a line feed, parsed by `pattern`
// ('I' an integer, 'R' a real; at most MAX_ELEMENT_NODES letters, at most 3
// reals), on `threads` threads, into `lines` (one for each line).
void parse_lines(std::string_view text, std::string_view pattern, int threads, LineTable& lines);

// The lines parsed ahead at one place of the file.
struct LinesAhead {
    std::uint64_t first = 0;  // file offset of the first line
    std::int64_t line = 0;    // its line number
    LineTable lines;

    // The index of the line that starts at file offset `at`, or -1.
    std::int64_t line_at(std::uint64_t at) const;
    std::uint64_t start(std::int64_t k) const {
        return first + (k == 0 ? 0 : lines[static_cast<std::size_t>(k - 1)].end);
    }
};

}  // namespace planefe

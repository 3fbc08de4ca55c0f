// Rendering of records: list-directed records and records formatted by a
// layout such as "(1I4,2X,2E12.4)". Every writer, console or report, builds its
// lines here; the characters of every number are decided in this file only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace planefe {

using Item = std::variant<std::int32_t, double, std::string_view>;

// The lines of one list-directed record; each begins with the blank that a
// list-directed record starts with. Long records continue on further lines.
std::vector<std::string> list_record(const std::vector<Item>& items);

struct Formatted {
    std::string text;
    bool keep_open = false;  // the layout ended in "$": no line end follows
};

// One record built by a layout. Throws IoError(E_LAYOUT) when an item's kind
// does not match its descriptor. An integer too wide for its field is
// asterisks, or with `widen` written whole in the width it needs (for models
// whose numbers outgrow the layout), the line keeping the order of its values.
Formatted formatted_record(std::string_view layout, const std::vector<Item>& items, bool widen = false);

// A layout parsed once, for records written by the million (the report).
struct Layout {
    struct Descriptor {
        char kind;  // I, F, E, X, A or $
        int w = 0;
        int d = 0;
    };
    std::vector<Descriptor> fields;
};
Layout parse_layout(std::string_view layout);

// Appends the text of formatted_record(layout, items, widen) to `to`; returns
// keep_open.
bool append_formatted(std::string& to, const Layout& layout, std::span<const Item> items, bool widen = false);

// Single fields, as a list-directed record would write them.
std::string list_double(double v);   // 24 columns
std::string list_integer(std::int32_t v);  // 11 columns
// Fields as a layout or a list-directed record writes them, appended to `to`.
void append_I(std::string& to, std::int32_t v, int w, bool widen = false);
void append_F(std::string& to, double v, int w, int d);
void append_E(std::string& to, double v, int w, int d);
void append_list_double(std::string& to, double v);
void append_list_integer(std::string& to, std::int32_t v);
// append_F and append_E by the value's 17-digit expansion alone, which they
// fall back on where their fast arithmetic cannot prove the digits: the same
// characters, more slowly.
void append_F_exact(std::string& to, double v, int w, int d);
void append_E_exact(std::string& to, double v, int w, int d);

}  // namespace planefe

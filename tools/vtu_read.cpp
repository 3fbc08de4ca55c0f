/*
 * Loads a whole .vtu file into memory, notes where its data arrays lie, and turns an array into
 * doubles when a reader asks for it. load() runs parse() to fill a Grid; find() and need() then
 * look an array up by section and name, and values() decodes it from ASCII text, raw bytes or
 * base64. read_vtu_mesh builds a new Solution and Model, checks their numbering and moves the
 * result into S. read_vtu_gauss replaces S.gauss alone and checks element numbers against the
 * model already in S, so the mesh is read first. Bad input ends in Grid::fail, which throws
 * ToolError with the path in front.
 */
#include "vtu_read.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "tool_error.hpp"
#include "vtu_names.hpp"
#include "whole_file.hpp"

namespace planefe::tools {
namespace {

// convert() and the block byte counts copy file bytes straight into numbers, which gives the right
// value only where the machine stores the low byte first.
static_assert(std::endian::native == std::endian::little, "the grids' binary data is read as little-endian");

// One data array of the grid's XML: where its values are.
struct ArrayRef {
    std::string section;  // FieldData, Points, Cells, PointData, CellData
    std::string name, type, format;
    int components = 1;
    // Stays -1 when the attribute is absent, which text_of and the support groups refuse, since
    // nothing else tells them the length.
    long long tuples = -1;  // NumberOfTuples, given for field data
    // Counted from the character after the '_': in bytes for raw data, in characters of the
    // encoded text for base64.
    std::size_t offset = 0;                   // in the appended data
    // Positions in Grid::data, the end exclusive; both are equal for an array written as an empty
    // tag.
    std::size_t text_begin = 0, text_end = 0;  // the values of an ASCII array
};

// One loaded file and the index of its arrays. The arrays are held as positions in `data`, not as
// pointers, so they stay valid when the Grid is returned or moved.
struct Grid {
    std::string path;
    std::string data;  // the whole file
    std::size_t points = 0, cells = 0;
    // Set by the first Piece tag; a second is refused, because there is one pair of counts for the
    // whole grid.
    bool piece = false;
    std::vector<ArrayRef> arrays;
    std::string encoding;  // of the appended data: raw or base64
    std::size_t appended = std::string::npos;  // where it begins, after the '_'
    int header_bytes = 4;  // of each binary block's byte count

    // Being noreturn lets need() end in a call to it without returning a reference.
    [[noreturn]] void fail(const std::string& why) const { throw ToolError(path + ": " + why); }

    // A linear search in file order, so the first of two arrays of the same name wins. The pointer
    // is into `arrays` and holds while that vector does not change.
    const ArrayRef* find(const std::string& section, const std::string& name) const {
        for (const ArrayRef& a : arrays)
            if (a.section == section && a.name == name) return &a;
        return nullptr;
    }
    const ArrayRef& need(const std::string& section, const std::string& name) const {
        if (const ArrayRef* a = find(section, name)) return *a;
        fail("no " + section + " array '" + name + "' (only the grids of planefe --vtu and planefe-vtk are read)");
    }
};

// Replaces XML's five named entities. In "a&lt;b" the '&' is at 1 and the ';' at 4, so the entity
// is "lt" and reading goes on at 'b'. Other references are kept as written.
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        std::size_t semi = s.find(';', i);
        // Without a ';' the entity is empty and matches no name, so the '&' is copied as an
        // ordinary character.
        std::string ent = semi == std::string::npos ? "" : s.substr(i + 1, semi - i - 1);
        if (ent == "amp") out += '&';
        else if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else {
            out += '&';
            continue;
        }
        // The loop's own increment then steps past the ';'.
        i = semi;
    }
    return out;
}

// The tags of the XML up to the appended data.
void parse(Grid& g) {
    // A single forward scan from one '<' to the next; text between tags is passed over. It handles
    // the few tags the grids use, and other tags inside VTKFile are read and ignored.
    const std::string& d = g.data;
    // The section now open, which is stored with each DataArray: the same array name, such as
    // "material", occurs in both PointData and CellData.
    std::string section;
    bool vtkfile = false;
    std::size_t p = 0;
    while ((p = d.find('<', p)) != std::string::npos) {
        if (d.compare(p, 4, "<!--") == 0) {
            // Leaves p at the comment's end, so that tags inside the comment are not seen.
            p = d.find("-->", p);
            if (p == std::string::npos) g.fail("a comment is not closed");
            continue;
        }
        if (d.compare(p, 2, "<?") == 0) {
            p = d.find("?>", p);
            if (p == std::string::npos) g.fail("the XML declaration is not closed");
            continue;
        }
        bool closing = d.compare(p, 2, "</") == 0;
        std::size_t q = p + (closing ? 2 : 1), end = q;
        while (end < d.size() && (std::isalnum(static_cast<unsigned char>(d[end])) || d[end] == '_')) ++end;
        std::string tag = d.substr(q, end - q);
        std::map<std::string, std::string> attr;
        std::size_t k = end;
        // Reads name="value" pairs until '>' or '/>'. A '>' inside a quoted value does not end the
        // tag, because k jumps from quote to quote.
        while (true) {
            while (k < d.size() && std::isspace(static_cast<unsigned char>(d[k]))) ++k;
            if (k >= d.size()) g.fail("the tag <" + tag + "> is not closed");
            if (d[k] == '>' || d.compare(k, 2, "/>") == 0) break;
            std::size_t eq = d.find('=', k);
            if (eq == std::string::npos || eq + 1 >= d.size() || (d[eq + 1] != '"' && d[eq + 1] != '\''))
                g.fail("a malformed attribute in <" + tag + ">");
            std::string name = d.substr(k, eq - k);
            while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
            // The value ends at the same kind of quote that opened it. For type="Int32" the '=' is
            // at 4 and the closing quote at 11, so 11 - 4 - 2 = 5 characters are taken from
            // position 6.
            std::size_t close = d.find(d[eq + 1], eq + 2);
            if (close == std::string::npos) g.fail("an attribute of <" + tag + "> is not closed");
            // Entities are replaced after the closing quote is found, so a &quot; in the value
            // cannot end it.
            attr[name] = unescape(d.substr(eq + 2, close - eq - 2));
            k = close + 1;
        }
        bool empty = d[k] == '/';
        std::size_t after = k + (empty ? 2 : 1);
        p = after;
        if (closing) {
            // Other closing tags, such as </DataArray>, leave the section open.
            if (tag == section) section.clear();
            continue;
        }
        if (tag == "VTKFile") {
            vtkfile = true;
            // attr[...] gives an empty string for a missing attribute, so a VTKFile without a type
            // is refused here too.
            if (attr["type"] != "UnstructuredGrid") g.fail("not an unstructured grid");
            if (attr.count("byte_order") && attr["byte_order"] != "LittleEndian") g.fail("big-endian data is not read");
            if (attr.count("compressor")) g.fail("compressed data is not read");
            std::string h = attr.count("header_type") ? attr["header_type"] : "UInt32";
            if (h != "UInt32" && h != "UInt64") g.fail("header_type " + h + " is not read");
            // The width of the byte count before each binary block; a file that names no
            // header_type gets 4 bytes.
            g.header_bytes = h == "UInt64" ? 8 : 4;
        } else if (!vtkfile) {
            g.fail("not a VTK file");
        } else if (tag == "Piece") {
            if (g.piece) g.fail("more than one piece");
            g.piece = true;
            auto count = [&](const char* name) {
                const std::string& v = attr[name];
                unsigned long long n = 0;
                auto r = std::from_chars(v.data(), v.data() + v.size(), n);
                // The whole attribute must be digits: an empty one fails in from_chars, and
                // trailing characters leave r.ptr short of the end. The limit of 2^40 keeps later
                // products, such as points times components times bytes, far from overflowing 64
                // bits.
                if (r.ec != std::errc() || r.ptr != v.data() + v.size() || n > (1ull << 40))
                    g.fail(std::string("a bad ") + name);
                return static_cast<std::size_t>(n);
            };
            g.points = count("NumberOfPoints");
            g.cells = count("NumberOfCells");
        } else if (tag == "FieldData" || tag == "Points" || tag == "Cells" || tag == "PointData" || tag == "CellData") {
            // An empty section has no closing tag to clear it, so it is never opened.
            if (!empty) section = tag;
        } else if (tag == "DataArray") {
            ArrayRef a;
            a.section = section;
            a.name = attr["Name"];
            a.type = attr["type"];
            a.format = attr.count("format") ? attr["format"] : "ascii";
            // As `count` above, but signed, so that a negative number is parsed and then refused
            // by the range check.
            auto number = [&](const std::string& v, long long& out) {
                auto r = std::from_chars(v.data(), v.data() + v.size(), out);
                if (r.ec != std::errc() || r.ptr != v.data() + v.size() || out < 0 || out > (1ll << 40))
                    g.fail("array '" + a.name + "': a bad count");
            };
            long long n = 1;
            if (attr.count("NumberOfComponents")) number(attr["NumberOfComponents"], n);
            if (n < 1 || n > 64) g.fail("array '" + a.name + "': a bad number of components");
            a.components = static_cast<int>(n);
            if (attr.count("NumberOfTuples")) number(attr["NumberOfTuples"], a.tuples);
            if (a.format == "appended") {
                long long off = 0;
                // A missing offset is an empty string here and fails as a bad count.
                number(attr["offset"], off);
                a.offset = static_cast<std::size_t>(off);
            } else if (a.format == "ascii") {
                if (empty) {
                    a.text_begin = a.text_end = after;
                } else {
                    std::size_t close = d.find("</DataArray>", after);
                    if (close == std::string::npos) g.fail("array '" + a.name + "' is not closed");
                    a.text_begin = after;
                    a.text_end = close;
                    // The scan goes on at the closing tag, so the numbers are not searched for
                    // tags; values() parses them later.
                    p = close;
                }
            } else {
                g.fail("array '" + a.name + "': format " + a.format + " is not read");
            }
            g.arrays.push_back(a);
        } else if (tag == "AppendedData") {
            // A missing encoding reads as empty and is refused like an unknown one.
            g.encoding = attr["encoding"];
            if (g.encoding != "raw" && g.encoding != "base64") g.fail("appended data of encoding " + g.encoding);
            std::size_t u = d.find('_', after);
            if (u == std::string::npos) g.fail("the appended data has no '_'");
            g.appended = u + 1;
            // Ends the scan of the file: raw bytes after the '_' may contain '<' by chance and
            // must not be taken for tags.
            break;
        }
    }
    // Reached without VTKFile when the file has no opening tag at all, for instance when it is
    // empty.
    if (!vtkfile) g.fail("not a VTK file");
    if (!g.piece) g.fail("no piece");
}

// Also the check that the type is known, on which the last branch of from_bytes relies when it
// takes what remains as UInt8.
int value_bytes(const Grid& g, const ArrayRef& a) {
    static const std::map<std::string, int> sizes = {{"Float64", 8}, {"Float32", 4}, {"Int64", 8},  {"UInt64", 8},
                                                     {"Int32", 4},   {"UInt32", 4},  {"Int16", 2},  {"UInt16", 2},
                                                     {"Int8", 1},    {"UInt8", 1}};
    auto it = sizes.find(a.type);
    if (it == sizes.end()) g.fail("array '" + a.name + "': type " + a.type + " is not read");
    return it->second;
}

// The values of `count` little-endian values of a type from `p`, each as a double.
template <class T>
void convert(const unsigned char* p, std::size_t count, std::vector<double>& v) {
    for (std::size_t i = 0; i < count; ++i) {
        T x;
        // Copied rather than read through a cast pointer, because a block may begin at any byte
        // and need not be aligned for T.
        std::memcpy(&x, p + i * sizeof x, sizeof x);
        v[i] = static_cast<double>(x);
    }
}

// Chooses the conversion by the type's name; `v` must already hold `count` values, as convert()
// writes by index.
void from_bytes(const std::string& type, const unsigned char* p, std::size_t count, std::vector<double>& v) {
    if (type == "Float64") convert<double>(p, count, v);
    else if (type == "Float32") convert<float>(p, count, v);
    else if (type == "Int64") convert<std::int64_t>(p, count, v);
    else if (type == "UInt64") convert<std::uint64_t>(p, count, v);
    else if (type == "Int32") convert<std::int32_t>(p, count, v);
    else if (type == "UInt32") convert<std::uint32_t>(p, count, v);
    else if (type == "Int16") convert<std::int16_t>(p, count, v);
    else if (type == "UInt16") convert<std::uint16_t>(p, count, v);
    else if (type == "Int8") convert<std::int8_t>(p, count, v);
    else convert<std::uint8_t>(p, count, v);
}

// The six bits a character stands for, or -1 outside the alphabet. The padding '=' is dealt with
// by the caller.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// `bytes` bytes of base64 text from d[at], which holds whole groups of four.
std::string base64_bytes(const Grid& g, std::size_t at, std::size_t bytes) {
    // Four characters for every three bytes begun: 4 bytes need 2 groups or 8 characters, 8 bytes
    // need 3 groups or 12.
    std::size_t chars = (bytes + 2) / 3 * 4;
    // `at` is compared first, since the unsigned difference would wrap if it lay beyond the end.
    if (at > g.data.size() || g.data.size() - at < chars) g.fail("the appended data ends early");
    std::string out;
    out.reserve(chars / 4 * 3);
    for (std::size_t i = 0; i < chars; i += 4) {
        int v[4];
        for (int k = 0; k < 4; ++k) {
            char c = g.data[at + i + static_cast<std::size_t>(k)];
            // Padding counts as zero bits; the bytes it yields are cut off by the resize below.
            v[k] = c == '=' ? 0 : base64_value(c);
            if (v[k] < 0) g.fail("a character that is not base64 in the appended data");
        }
        // Four times six bits make three bytes: "TWFu" gives 19, 22, 5 and 46, together 0x4D616E,
        // the bytes of "Man".
        unsigned w = static_cast<unsigned>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        out += static_cast<char>(w >> 16);
        out += static_cast<char>((w >> 8) & 255);
        out += static_cast<char>(w & 255);
    }
    // Whole groups may decode to one or two bytes too many: 12 characters give 9 bytes, of which a
    // header of 8 keeps 8.
    out.resize(bytes);
    return out;
}

// The values of array `a`, `count` of them, each as a double (every integer
// the grids hold is exact in one).
std::vector<double> values(const Grid& g, const ArrayRef& a, std::size_t count) {
    std::vector<double> v;
    // Looked up before the format is, so an unknown type is refused in an ASCII array as well.
    int size = value_bytes(g, a);
    if (a.format == "ascii") {
        v.reserve(count);
        const char* p = g.data.data() + a.text_begin;
        const char* end = g.data.data() + a.text_end;
        while (true) {
            while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
            if (p == end) break;
            double x = 0.0;
            // from_chars ignores the locale, so the decimal sign is always a point. It also
            // accepts "nan" and "inf", which whole() has to refuse where an integer is wanted.
            auto r = std::from_chars(p, end, x);
            if (r.ec != std::errc()) g.fail("array '" + a.name + "': a value that is not a number");
            v.push_back(x);
            p = r.ptr;
        }
        if (v.size() != count)
            g.fail("array '" + a.name + "' has " + std::to_string(v.size()) + " values, " + std::to_string(count) +
                   " expected");
        return v;
    }
    // Checked before the offset is added, because npos plus an offset would wrap round to a small
    // position.
    if (g.appended == std::string::npos) g.fail("array '" + a.name + "' is appended, and there is no appended data");
    std::size_t at = g.appended + a.offset;
    std::string block;  // the byte count, then the bytes
    const unsigned char* bytes = nullptr;
    // Zeroed first: a 4-byte header fills just the low half of this 64-bit count.
    std::uint64_t n = 0;
    if (g.encoding == "raw") {
        if (at > g.data.size() || g.data.size() - at < static_cast<std::size_t>(g.header_bytes))
            g.fail("array '" + a.name + "': its offset is past the end");
        std::memcpy(&n, g.data.data() + at, static_cast<std::size_t>(g.header_bytes));
        at += static_cast<std::size_t>(g.header_bytes);
        // Compared with what is left after the header, a difference that cannot wrap after the
        // check above.
        if (n > g.data.size() - at) g.fail("array '" + a.name + "' ends past the end of the file");
        bytes = reinterpret_cast<const unsigned char*>(g.data.data() + at);
    } else {
        // The byte count is encoded as a block of its own, with its own padding, so the data begin
        // 8 characters further on for a 4-byte header and 12 for an 8-byte one.
        std::string head = base64_bytes(g, at, static_cast<std::size_t>(g.header_bytes));
        std::memcpy(&n, head.data(), static_cast<std::size_t>(g.header_bytes));
        // Base64 text is longer than the bytes it holds, so a count above the file's size is
        // wrong; refusing it here keeps the size arithmetic in base64_bytes small.
        if (n > g.data.size()) g.fail("array '" + a.name + "' ends past the end of the file");
        block = base64_bytes(g, at + (static_cast<std::size_t>(g.header_bytes) + 2) / 3 * 4, static_cast<std::size_t>(n));
        // Points into `block`, which is therefore declared outside this branch and lives until the
        // conversion.
        bytes = reinterpret_cast<const unsigned char*>(block.data());
    }
    // The block must match exactly: 10 points with 3 Float64 components need 240 bytes.
    if (n != static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(size))
        g.fail("array '" + a.name + "' has " + std::to_string(n) + " bytes, " + std::to_string(count * size) +
               " expected");
    v.resize(count);
    from_bytes(a.type, bytes, count, v);
    return v;
}

// An array of `per` components for each of `count` tuples.
std::vector<double> tuples(const Grid& g, const ArrayRef& a, std::size_t count, int per) {
    // Compares the declared components, 1 if the file gives none, so that an array of the same
    // total length but another layout is not misread.
    if (a.components != per)
        g.fail("array '" + a.name + "' has " + std::to_string(a.components) + " components, " + std::to_string(per) +
               " expected");
    return values(g, a, count * static_cast<std::size_t>(per));
}

std::vector<double> point_array(const Grid& g, const char* name, int per) {
    return tuples(g, g.need("PointData", name), g.points, per);
}
std::vector<double> cell_array(const Grid& g, const char* name, int per) {
    return tuples(g, g.need("CellData", name), g.cells, per);
}

// A text is stored as one UInt8 code per character, its length given by NumberOfTuples.
std::string text_of(const Grid& g, const ArrayRef& a) {
    if (a.type != "UInt8" || a.tuples < 0) g.fail("field '" + a.name + "' is not a text");
    std::vector<double> v = tuples(g, a, static_cast<std::size_t>(a.tuples), 1);
    return std::string(v.begin(), v.end());
}

// An integer of the grid, checked to lie in [lo, hi].
int whole(const Grid& g, double v, double lo, double hi, const char* what) {
    // Written as a negated range so that NaN, which fails every comparison, is refused. The range
    // is tested before the cast, as converting a double that does not fit an int is undefined.
    if (!(v >= lo && v <= hi) || v != std::floor(v)) g.fail(std::string("a bad ") + what + " " + std::to_string(v));
    return static_cast<int>(v);
}

Grid load(const std::string& path) {
    Grid g;
    g.path = path;
    // A stream that is no XML (an endless device) is refused at its first block.
    g.data = read_whole_file(path, "the file", [](std::string_view text) {
        // A block of blanks alone is let through, as it does not yet show what follows; parse()
        // refuses the file if no tag comes.
        std::size_t a = text.find_first_not_of(" \t\r\n");
        return a == std::string_view::npos || text[a] == '<';
    });
    parse(g);
    return g;
}

}  // namespace

// Everything is gathered in a local Solution and moved to S at the end, so a failure on the way
// leaves S as it was.
void read_vtu_mesh(const std::string& path, Solution& S) {
    Grid g = load(path);
    std::size_t np = g.points, nc = g.cells;
    if (nc > static_cast<std::size_t>(MAX_NODES)) g.fail("too many cells");
    std::vector<double> xyz = tuples(g, g.need("Points", "Points"), np, 3);
    std::vector<double> node = point_array(g, "node", 1), material = point_array(g, "material", 1);
    std::vector<double> u = point_array(g, "displacement", 3), reaction = point_array(g, "reaction", 3);
    std::vector<double> force = point_array(g, "force", 3), support = point_array(g, "support", 1);
    std::vector<double> sig = point_array(g, "stress", 4), eps = point_array(g, "strain", 4);
    std::vector<double> around = point_array(g, "elements_around", 1);
    const ArrayRef& conn_ref = g.need("Cells", "connectivity");
    std::vector<double> offsets = tuples(g, g.need("Cells", "offsets"), nc, 1);
    std::vector<double> types = tuples(g, g.need("Cells", "types"), nc, 1);
    // The last offset is the length of the connectivity. An empty grid has no last element to ask
    // for, hence the 0.
    double total = nc ? offsets.back() : 0.0;
    // No cell kind has more than 9 nodes. The negated test also refuses NaN before the conversion
    // to an integer.
    if (!(total >= 0.0 && total <= 9.0 * static_cast<double>(nc))) g.fail("bad cell offsets");
    std::vector<double> conn = values(g, conn_ref, static_cast<std::size_t>(total));
    std::vector<double> element = cell_array(g, "element", 1), cell_material = cell_array(g, "material", 1);
    std::vector<double> antype = cell_array(g, "analysis_type", 1), area = cell_array(g, "area", 1);
    std::vector<double> volume = cell_array(g, "volume", 1);
    // The error estimate's arrays, in the grids that have them.
    bool estimated = g.find("CellData", "error") != nullptr;
    std::vector<double> recovered, error;
    // The cell array "error" decides: with it, "recovered_stress" is required too.
    if (estimated) {
        recovered = point_array(g, "recovered_stress", 4);
        error = cell_array(g, "error", 1);
    }

    Solution R;
    auto model = std::make_shared<Model>();
    Model& M = *model;
    R.M = model;
    R.point_node.resize(np);
    R.point_material.resize(np);
    for (std::size_t i = 0; i < np; ++i) {
        R.point_node[i] = whole(g, node[i], 1, MAX_NODES, "node number");
        R.point_material[i] = whole(g, material[i], 0, MAXMAT, "material number");
        // Points rise by node, then strictly by material, so a repeated pair is refused: (3,1),
        // (3,2), (4,1) passes, (3,2), (3,1) does not.
        if (i > 0 && (R.point_node[i] < R.point_node[i - 1] ||
                      (R.point_node[i] == R.point_node[i - 1] && R.point_material[i] <= R.point_material[i - 1])))
            g.fail("the points are not in the order of their nodes and materials");
    }
    // The points are in order, so the last has the largest node number.
    M.NNODES = np ? R.point_node.back() : 0;
    // Every node has a point: a larger node number is a gap in the grid.
    if (static_cast<std::size_t>(M.NNODES) > np) g.fail("node " + std::to_string(M.NNODES) + " is beyond the points");
    R.index_points(M.NNODES);
    // A node's points run from node_points[n-1] up to node_points[n], so equal bounds mean it has
    // none. Points of nodes 1, 1, 3 pass the test above, with 3 nodes and 3 points, and are caught
    // here at node 2.
    for (int n = 1; n <= M.NNODES; ++n)
        if (R.node_points[static_cast<std::size_t>(n - 1)] == R.node_points[static_cast<std::size_t>(n)])
            g.fail("node " + std::to_string(n) + " has no point");
    M.size_node_tables();
    // Two values per node, x at 2n - 2 and y at 2n - 1: node 3 has entries 4 and 5. The file's
    // third component is not used.
    R.U.resize(2 * static_cast<std::size_t>(M.NNODES));
    R.reactions.resize(R.U.size());
    R.force.resize(R.U.size());
    for (int n = M.NNODES; n >= 1; --n) {
        // Every point of a node carries the node's values; the first is taken.
        std::size_t i = R.node_points[static_cast<std::size_t>(n - 1)];
        for (int c = 0; c < 3; ++c) M.COORD(c + 1, n) = xyz[3 * i + static_cast<std::size_t>(c)];
        for (int c = 0; c < 2; ++c) {
            R.U[static_cast<std::size_t>(2 * n - 2 + c)] = u[3 * i + static_cast<std::size_t>(c)];
            R.reactions[static_cast<std::size_t>(2 * n - 2 + c)] = reaction[3 * i + static_cast<std::size_t>(c)];
            R.force[static_cast<std::size_t>(2 * n - 2 + c)] = force[3 * i + static_cast<std::size_t>(c)];
        }
        // 7 is the sum of the three support codes.
        int held = whole(g, support[i], 0, 7, "support code");
        // The code tells that a direction is held, not by how much, so 0.0 is a mark here and so
        // is the 1.0 of a spring, set in both directions. Code 5 gives x held, y free and a
        // spring.
        M.UBAR(1, n) = held & SUPPORT_X ? 0.0 : FREE;
        M.UBAR(2, n) = held & SUPPORT_Y ? 0.0 : FREE;
        M.SPRING(1, n) = M.SPRING(2, n) = held & SUPPORT_SPRING ? 1.0 : 0.0;
    }
    R.sig.resize(np);
    R.eps.resize(np);
    R.around.resize(np);
    for (std::size_t i = 0; i < np; ++i) {
        for (std::size_t c = 0; c < 4; ++c) {
            R.sig[i][c] = sig[4 * i + c];
            R.eps[i][c] = eps[4 * i + c];
        }
        R.around[i] = whole(g, around[i], 0, 1e9, "count of elements");
    }
    if (estimated) {
        R.estimated = true;
        R.recovered.resize(np);
        for (std::size_t i = 0; i < np; ++i)
            for (std::size_t c = 0; c < 4; ++c) R.recovered[i][c] = recovered[4 * i + c];
        R.error = error;
    }

    M.NELEMS = static_cast<int>(nc);
    M.size_element_tables();
    R.AREA.size_to(M.NELEMS);
    R.VOLUME.size_to(M.NELEMS);
    // The connectivity entries used so far. `kind` is also the number of nodes of the element, so
    // a triangle followed by a four-node quadrilateral must have offsets 3 and 7.
    std::size_t at = 0;
    for (int e = 1; e <= M.NELEMS; ++e) {
        std::size_t i = static_cast<std::size_t>(e - 1);
        int kind = kind_of_cell(whole(g, types[i], 0, 255, "cell type"));
        if (kind == 0) g.fail("cell " + std::to_string(e) + " is of a type planefe has no element of");
        // The tables are filled by position, so a cell's place and its element number have to
        // agree.
        if (whole(g, element[i], 1, MAX_NODES, "element number") != e) g.fail("the cells are not elements 1, 2, ...");
        if (offsets[i] != static_cast<double>(at + static_cast<std::size_t>(kind)))
            g.fail("cell " + std::to_string(e) + " has not the points of its type");
        int m = whole(g, cell_material[i], 1, MAXMAT, "material number");
        int type = whole(g, antype[i], 0, 1e9, "analysis type");
        // 0 is taken as not set yet; the first cell of a material sets its type and later ones
        // must repeat it.
        if (M.ANTYPE(m) != 0 && M.ANTYPE(m) != type) g.fail("material " + std::to_string(m) + " has two analysis types");
        M.ANTYPE(m) = type;
        // The largest material number in use, not how many materials there are.
        M.NMAT = std::max(M.NMAT, m);
        M.ELTYPE(e) = kind;
        M.ELMAT(e) = m;
        for (int k = 1; k <= kind; ++k, ++at) {
            double p = conn[at];
            if (!(p >= 0.0 && p < static_cast<double>(np)) || p != std::floor(p))
                g.fail("cell " + std::to_string(e) + " names a point that is not in the grid");
            // The file names points from 0, the model nodes from 1; point_node leads from one to
            // the other.
            M.CONNEC(k, e) = R.point_node[static_cast<std::size_t>(p)];
            // On an interface a node has several points. The one the cell names must be the one
            // for its own material, or it would show the stresses of the other side. ELMAT and
            // CONNEC are set before this is asked.
            if (R.point_of(e, k) != static_cast<std::size_t>(p))
                g.fail("cell " + std::to_string(e) + " names a point of another material");
        }
        R.AREA(e) = area[i];
        R.VOLUME(e) = volume[i];
    }

    // Field arrays are optional and may come in any order; names not listed here are skipped.
    for (const ArrayRef& a : g.arrays) {
        if (a.section != "FieldData") continue;
        if (a.name == "title") M.TITLE = text_of(g, a);
        else if (a.name == "length_unit") R.units.length = text_of(g, a);
        else if (a.name == "force_unit") R.units.force = text_of(g, a);
        else if (a.name == "stress_unit") R.units.stress = text_of(g, a);
        else if (a.name == "error_estimate") {
            std::vector<double> v = tuples(g, a, 1, 3);
            R.eta = v[0], R.error_norm = v[1], R.solution_norm = v[2];
        } else if (a.name == "applied_load") {
            std::vector<double> v = tuples(g, a, 1, 3);
            R.applied = {v[0], v[1], v[2], 0};
            // Tells a load recorded as zero from a grid that records none.
            R.applied_known = true;
        } else if (a.name.rfind(SUPPORT_GROUP, 0) == 0) {
            if (a.tuples < 0) g.fail("field '" + a.name + "' has no NumberOfTuples");
            std::vector<double> v = tuples(g, a, static_cast<std::size_t>(a.tuples), 2);
            // What follows the prefix is the group's name: "support group base" gives "base".
            SupportGroup s{a.name.substr(std::string(SUPPORT_GROUP).size()), {}, {}};
            for (std::size_t k = 0; k < v.size(); k += 2) {
                int n = whole(g, v[k], 1, std::max(M.NNODES, 1), "node of a support group");
                // At least one direction must be held; 3 puts the node in both lists.
                int held = whole(g, v[k + 1], 1, 3, "direction of a support group");
                if (held & SUPPORT_X) s.x.push_back(n);
                if (held & SUPPORT_Y) s.y.push_back(n);
            }
            R.groups.push_back(std::move(s));
        }
    }
    if (R.units.given() && (R.units.force.empty() || R.units.stress.empty())) g.fail("units without all three");
    // Replaces the whole of S, integration points included, so read_vtu_gauss has to come after
    // this.
    S = std::move(R);
}

// Reads the integration points into S.gauss and leaves the rest of S alone, also when it fails.
void read_vtu_gauss(const std::string& path, Solution& S) {
    Grid g = load(path);
    std::size_t n = g.points;
    std::vector<double> xyz = tuples(g, g.need("Points", "Points"), n, 3);
    std::vector<double> element = point_array(g, "element", 1), point = point_array(g, "point", 1);
    std::vector<double> type = point_array(g, "analysis_type", 1), eps = point_array(g, "strain", 4);
    std::vector<double> sig = point_array(g, "stress", 4), vm = point_array(g, "von_mises", 1);
    std::vector<GaussPoint> G(n);
    for (std::size_t i = 0; i < n; ++i) {
        GaussPoint& p = G[i];
        // The upper limit comes from the mesh in S. With no model, or one without elements, it is
        // 1, which keeps the range from being empty.
        p.e = whole(g, element[i], 1, std::max(S.M ? S.M->NELEMS : 0, 1), "element number");
        p.p = whole(g, point[i], 1, 16, "point number");
        p.type = whole(g, type[i], 0, 1e9, "analysis type");
        p.X = xyz[3 * i];
        p.Y = xyz[3 * i + 1];
        for (std::size_t c = 0; c < 4; ++c) {
            p.eps[c] = eps[4 * i + c];
            p.sig[c] = sig[4 * i + c];
        }
        // Taken from the file as written, not computed again from the stresses.
        p.vm = vm[i];
    }
    S.gauss = std::move(G);
}

}  // namespace planefe::tools

/*
 * Reads a Gmsh mesh, ASCII in format 2.2 or 4.1 or binary in 4.1, into an Msh with its nodes
 * sorted by tag and its elements gathered by physical group. parse_msh checks the header and
 * either reads the sections through Tokens or hands the text to parse_binary_41, which reads them
 * through Bytes. Both paths fill a Reading, which finish checks, sorts and turns into the result.
 * Sections are taken in file order, and the element readers use what came before: in 4.1 the
 * groups of the entities, in 2.2 the physical names. Faults are raised as ToolError with the
 * file's name and, while reading, a line or byte position.
 */
#include "msh.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>

#include "whole_file.hpp"

namespace planefe::tools {
namespace {

// One element type: Gmsh's number, how many node tags follow each element, and the dimension of
// its shape.
struct TypeInfo {
    int type, nodes, dim;
    const char* name;
};

// The node count drives the reading: a type 16 element takes exactly eight tags. A wrong count
// would shift every token or byte after it, so an entry must match Gmsh's own numbering. The
// numbers jump from 31 to 92, hence a search rather than an index.
constexpr TypeInfo TYPES[] = {
    {1, 2, 1, "2-node line"},
    {2, 3, 2, "3-node triangle"},
    {3, 4, 2, "4-node quadrangle"},
    {4, 4, 3, "4-node tetrahedron"},
    {5, 8, 3, "8-node hexahedron"},
    {6, 6, 3, "6-node prism"},
    {7, 5, 3, "5-node pyramid"},
    {8, 3, 1, "3-node second-order line"},
    {9, 6, 2, "6-node second-order triangle"},
    {10, 9, 2, "9-node second-order quadrangle"},
    {11, 10, 3, "10-node second-order tetrahedron"},
    {12, 27, 3, "27-node second-order hexahedron"},
    {13, 18, 3, "18-node second-order prism"},
    {14, 14, 3, "14-node second-order pyramid"},
    {15, 1, 0, "1-node point"},
    {16, 8, 2, "8-node second-order quadrangle"},
    {17, 20, 3, "20-node second-order hexahedron"},
    {18, 15, 3, "15-node second-order prism"},
    {19, 13, 3, "13-node second-order pyramid"},
    {20, 9, 2, "9-node third-order incomplete triangle"},
    {21, 10, 2, "10-node third-order triangle"},
    {22, 12, 2, "12-node fourth-order incomplete triangle"},
    {23, 15, 2, "15-node fourth-order triangle"},
    {24, 15, 2, "15-node fifth-order incomplete triangle"},
    {25, 21, 2, "21-node fifth-order triangle"},
    {26, 4, 1, "4-node third-order line"},
    {27, 5, 1, "5-node fourth-order line"},
    {28, 6, 1, "6-node fifth-order line"},
    {29, 20, 3, "20-node third-order tetrahedron"},
    {30, 35, 3, "35-node fourth-order tetrahedron"},
    {31, 56, 3, "56-node fifth-order tetrahedron"},
    {92, 64, 3, "64-node third-order hexahedron"},
    {93, 125, 3, "125-node fourth-order hexahedron"},
};

// Null for a type outside the table; the readers refuse such a type, since they could not tell
// where its element ends.
const TypeInfo* type_info(int type) {
    for (const TypeInfo& t : TYPES)
        if (t.type == type) return &t;
    return nullptr;
}

// The file as whitespace-separated tokens, read in place; the line of a
// fault is counted only when it is reported.
class Tokens {
public:
    // Only a reference to the text is kept, so the text must outlive this object and the views
    // that token returns.
    Tokens(const std::string& text, std::string name) : s_(text), name_(std::move(name)) {}

    // Moves past the blanks, so a following token starts at once; trailing blank lines count as
    // the end.
    bool at_end() {
        skip_space();
        return pos_ >= s_.size();
    }

    // The rest of the current line, whole (names in $PhysicalNames hold blanks).
    std::string rest_of_line() {
        // Starts right after the last token, without skipping blanks, and stops before the line
        // end. It leaves start_ alone, so a fault found in the rest is reported at the last token.
        if (pos_ >= s_.size()) fail("unexpected end of file");
        std::size_t e = s_.find('\n', pos_);
        if (e == std::string::npos) e = s_.size();
        std::string l = s_.substr(pos_, e - pos_);
        pos_ = e;
        // Files with CR LF line ends would otherwise keep the CR in the name.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        return l;
    }

    std::string_view token() {
        skip_space();
        if (pos_ >= s_.size()) fail("unexpected end of file");
        // Recorded before advancing, so that fail can point at this token even after it was read.
        start_ = pos_;
        while (pos_ < s_.size() && !space(s_[pos_])) ++pos_;
        return std::string_view(s_).substr(start_, pos_ - start_);
    }
    std::string word() { return std::string(token()); }

    // The whole token must be a number: "3.5" stops at the point and is refused, and so is a value
    // too large for long long. std::from_chars accepts no leading plus, which is why it is
    // stripped first.
    long long integer(const char* what) {
        std::string_view w = token();
        long long v = 0;
        std::string_view d = unsigned_plus(w);
        auto r = std::from_chars(d.data(), d.data() + d.size(), v);
        if (r.ec != std::errc{} || r.ptr != d.data() + d.size())
            fail(std::string("integer expected for ") + what + ", found '" + std::string(w) + "'");
        return v;
    }

    // Node and element tags are positive (Gmsh numbers from 1), so that
    // their differences and ranges stay within the integers.
    long long tag(const char* what) {
        long long v = integer(what);
        if (v < 1) fail(std::string(what) + " " + std::to_string(v) + " out of range: tags are positive");
        return v;
    }

    double real(const char* what) {
        std::string_view w = token();
        double v = 0.0;
        std::string_view d = unsigned_plus(w);
        auto r = std::from_chars(d.data(), d.data() + d.size(), v, std::chars_format::general);
        // std::from_chars also accepts "inf" and "nan", so finiteness is tested separately.
        if (r.ec != std::errc{} || r.ptr != d.data() + d.size() || !std::isfinite(v))
            fail(std::string("finite number expected for ") + what + ", found '" + std::string(w) + "'");
        return v;
    }

    [[noreturn]] void fail(const std::string& what) const {
        // The line of the token at fault.
        long line = 1 + static_cast<long>(std::count(s_.begin(), s_.begin() + static_cast<std::ptrdiff_t>(start_), '\n'));
        throw ToolError(name_ + ":" + std::to_string(line) + ": " + what);
    }

private:
    // A number written with a plus sign is read without it.
    static std::string_view unsigned_plus(std::string_view w) {
        // "+5" becomes "5", while "+-5" and a lone "+" stay as they are, so that std::from_chars
        // refuses them.
        return w.size() > 1 && w[0] == '+' && w[1] != '-' && w[1] != '+' ? w.substr(1) : w;
    }
    static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void skip_space() {
        while (pos_ < s_.size() && space(s_[pos_])) ++pos_;
    }

    // pos_ is the next character to read, start_ the first character of the last token.
    const std::string& s_;
    std::string name_;
    std::size_t pos_ = 0, start_ = 0;
};

int count_of(Tokens& t, const char* what) {
    long long n = t.integer(what);
    // The upper limit keeps the cast to int exact.
    if (n < 0 || n > 100000000) t.fail(std::string(what) + " " + std::to_string(n) + " out of range");
    return static_cast<int>(n);
}

// Also catches a wrong count: if a section holds more items than it announced, the next token is
// data instead of the end mark.
void expect_end(Tokens& t, const std::string& section) {
    std::string w = t.word();
    if (w != "$End" + section) t.fail("'$End" + section + "' expected, found '" + w + "'");
}

void skip_section(Tokens& t, const std::string& section) {
    // Compares whole tokens, so the end mark must stand between blanks.
    while (!t.at_end())
        if (t.word() == "$End" + section) return;
    t.fail("section $" + section + " has no end");
}

// The tags keep the file's order and are not looked up among the nodes here.
std::vector<long long> element_nodes(Tokens& t, int type) {
    const TypeInfo* info = type_info(type);
    if (!info) t.fail("unknown Gmsh element type " + std::to_string(type));
    std::vector<long long> nodes(static_cast<std::size_t>(info->nodes));
    for (long long& n : nodes) n = t.tag("element node");
    return nodes;
}

// What the section readers gather before finish. The keys pair a dimension with a tag because Gmsh
// numbers each dimension separately: curve 1 and surface 1 are different groups.
struct Reading {
    Msh msh;
    std::map<std::pair<int, int>, std::string> names;
    // Format 4.1: the physical groups of each entity (dimension, tag).
    std::map<std::pair<int, int>, std::vector<int>> entity_groups;
    std::map<std::pair<int, int>, MshGroup> groups;
    // Format 2.2 only: the distinct entity tags seen in each group's elements.
    std::map<std::pair<int, int>, std::set<int>> group_entities;
};

// Creates the group on first use, so a group exists as soon as an element, an entity or a name
// refers to it.
MshGroup& group(Reading& r, int dim, int tag) {
    MshGroup& g = r.groups[{dim, tag}];
    g.dim = dim;
    g.tag = tag;
    return g;
}

void read_names(Tokens& t, Reading& r) {
    int n = count_of(t, "number of physical names");
    for (int k = 0; k < n; ++k) {
        int dim = static_cast<int>(t.integer("physical dimension"));
        int tag = static_cast<int>(t.integer("physical tag"));
        std::string rest = t.rest_of_line();
        // The first and the last quote bound the name, so blanks and inner quotes survive: 2 1
        // "top plate" gives top plate. With a single quote, both searches find the same place and
        // the line is refused.
        std::size_t a = rest.find('"'), b = rest.rfind('"');
        if (a == std::string::npos || b == a) t.fail("quoted physical name expected");
        r.names[{dim, tag}] = rest.substr(a + 1, b - a - 1);
    }
    expect_end(t, "PhysicalNames");
}

void read_entities(Tokens& t, Reading& r) {
    int counts[4];
    // Four counts: points, curves, surfaces and volumes, in the order of their dimension.
    for (int& c : counts) c = count_of(t, "number of entities");
    for (int dim = 0; dim < 4; ++dim) {
        for (int k = 0; k < counts[dim]; ++k) {
            int tag = static_cast<int>(t.integer("entity tag"));
            // A point has only its three coordinates; the others have the two corners of a box.
            // The values are read just to get past them.
            int box = dim == 0 ? 3 : 6;
            for (int b = 0; b < box; ++b) t.real("entity bounding box");
            int np = count_of(t, "number of physical tags");
            // Makes an entry even for an entity without physical tags; its elements then find an
            // empty list and join no group.
            std::vector<int>& phys = r.entity_groups[{dim, tag}];
            for (int p = 0; p < np; ++p) phys.push_back(static_cast<int>(t.integer("physical tag")));
            if (dim > 0) {
                // Points have no boundary, and the file gives no count for them.
                int nb = count_of(t, "number of bounding entities");
                for (int b = 0; b < nb; ++b) t.integer("bounding entity");
            }
        }
    }
    expect_end(t, "Entities");
}


void read_nodes_41(Tokens& t, Reading& r) {
    int blocks = count_of(t, "number of node blocks");
    // The totals are read to reach the blocks but not compared with what follows.
    t.integer("number of nodes");
    t.integer("minimum node tag");
    t.integer("maximum node tag");
    for (int b = 0; b < blocks; ++b) {
        int dim = static_cast<int>(t.integer("entity dimension"));
        t.integer("entity tag");
        int parametric = static_cast<int>(t.integer("parametric flag"));
        int n = count_of(t, "number of nodes in block");
        // Grown as the tags come, not sized by the count: a short file that
        // claims many nodes costs no more than what it holds.
        std::vector<long long> tags;
        for (int k = 0; k < n; ++k) tags.push_back(t.tag("node tag"));
        // In a block all the tags come first and the coordinates after, in the same order; the
        // pairing rests on that order alone.
        for (long long tag : tags) {
            double x = t.real("x"), y = t.real("y"), z = t.real("z");
            // One extra value per dimension of the entity: a node on a surface has x, y, z and two
            // parameters, five numbers in all.
            if (parametric) for (int k = 0; k < dim; ++k) t.real("parametric coordinate");
            r.msh.nodes.push_back(MshNode{tag, x, y, z});
        }
    }
    expect_end(t, "Nodes");
}

void read_elements_41(Tokens& t, Reading& r) {
    int blocks = count_of(t, "number of element blocks");
    t.integer("number of elements");
    t.integer("minimum element tag");
    t.integer("maximum element tag");
    for (int b = 0; b < blocks; ++b) {
        int dim = static_cast<int>(t.integer("entity dimension"));
        int entity = static_cast<int>(t.integer("entity tag"));
        int type = static_cast<int>(t.integer("element type"));
        int n = count_of(t, "number of elements in block");
        // All elements of a block lie on one entity, so one search serves the block. The entities
        // must have been read by now, or the elements join no group.
        auto phys = r.entity_groups.find({dim, entity});
        for (int k = 0; k < n; ++k) {
            MshElement e;
            e.tag = t.tag("element tag");
            e.type = type;
            // Read even when the entity has no group, to bring the stream to the next element.
            e.nodes = element_nodes(t, type);
            if (phys == r.entity_groups.end()) continue;
            // An element on an entity of two groups is copied into both.
            for (int g : phys->second) group(r, dim, g).elements.push_back(e);
        }
    }
    expect_end(t, "Elements");
}

void read_nodes_22(Tokens& t, Reading& r) {
    int n = count_of(t, "number of nodes");
    for (int k = 0; k < n; ++k) {
        // Unlike 4.1, the tag and its coordinates stand together.
        long long tag = t.tag("node tag");
        double x = t.real("x"), y = t.real("y"), z = t.real("z");
        r.msh.nodes.push_back(MshNode{tag, x, y, z});
    }
    expect_end(t, "Nodes");
}

void read_elements_22(Tokens& t, Reading& r) {
    int n = count_of(t, "number of elements");
    for (int k = 0; k < n; ++k) {
        MshElement e;
        e.tag = t.tag("element tag");
        e.type = static_cast<int>(t.integer("element type"));
        // The number of tags varies by writer; all are read, but only the first, the physical
        // group, and the second, the entity, are used.
        int ntags = count_of(t, "number of element tags");
        std::vector<long long> tags;
        for (int g = 0; g < ntags; ++g) tags.push_back(t.integer("element tag list"));
        e.nodes = element_nodes(t, e.type);
        int phys = ntags > 0 ? static_cast<int>(tags[0]) : 0;
        if (phys == 0) continue;  // an element outside every physical group
        // Never -1 here, since element_nodes has refused unknown types. Take a line with physical
        // tag 5: if only a surface group 5 is named, the line goes to that group with dimension 2.
        // If several other dimensions name the tag, the highest wins.
        int dim = element_type_dim(e.type);
        // A group named for another dimension claims the element, so that a
        // line among a surface's elements is seen and refused.
        if (!r.names.count({dim, phys}))
            for (int d = 0; d < 4; ++d)
                if (r.names.count({d, phys})) dim = d;
        // A set, because the same entity comes back with each of its elements.
        if (ntags > 1) r.group_entities[{dim, phys}].insert(static_cast<int>(tags[1]));
        group(r, dim, phys).elements.push_back(std::move(e));
    }
    expect_end(t, "Elements");
}

// Moves the mesh out of the Reading, which must not be used afterwards.
Msh finish(Reading& r, const std::string& name) {
    // Sorting brings equal tags side by side for the search below, and find_node depends on the
    // order.
    std::stable_sort(r.msh.nodes.begin(), r.msh.nodes.end(),
                     [](const MshNode& a, const MshNode& b) { return a.tag < b.tag; });
    auto twice = std::adjacent_find(r.msh.nodes.begin(), r.msh.nodes.end(),
                                    [](const MshNode& a, const MshNode& b) { return a.tag == b.tag; });
    if (twice != r.msh.nodes.end()) throw ToolError(name + ": node " + std::to_string(twice->tag) + " defined twice");
    // Entities of each group: format 4.1 lists them, format 2.2 names them in each element.
    for (const auto& [key, phys] : r.entity_groups)
        for (int g : phys) group(r, key.first, g).entities += 1;
    // The two sources do not overlap: the entity lists are filled only in format 4.1 and these
    // sets only in 2.2.
    for (const auto& [key, set] : r.group_entities) group(r, key.first, key.second).entities = static_cast<int>(set.size());
    // A named group without elements still appears in the result, empty.
    for (const auto& [key, name] : r.names) group(r, key.first, key.second).name = name;
    for (auto& [key, g] : r.groups) {
        // In format 2.2 an element may carry a group but no entity tag; such a group counts as one
        // entity rather than none.
        if (r.msh.version == "2.2" && g.entities == 0 && !g.elements.empty()) g.entities = 1;
        // The map hands the groups over by dimension, then by tag.
        r.msh.groups.push_back(std::move(g));
    }
    return std::move(r.msh);
}

// Format 4.1 binary: section headers and physical names are text, the rest
// is integers (int), sizes (size_t) and doubles in the writer's byte order.
class Bytes {
public:
    // Starts at a byte offset in the whole text, which must outlive this object.
    Bytes(const std::string& s, std::string name, std::size_t pos) : s_(s), name_(std::move(name)), pos_(pos) {}

    template <class T>
    T get(const char* what) {
        // Compares with what is left instead of adding to pos_, which never passes the end, so the
        // subtraction cannot wrap.
        if (s_.size() - pos_ < sizeof(T)) fail(std::string("unexpected end of file in ") + what);
        T v;
        // Copied byte by byte, since a value in the file need not be aligned for its type.
        std::memcpy(&v, s_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return v;
    }
    int integer(const char* what) { return get<int>(what); }
    // A node or element tag: from 1 to the largest signed integer.
    long long tag(const char* what) {
        std::size_t v = get<std::size_t>(what);
        // The upper limit keeps the cast to a signed integer exact.
        if (v < 1 || v > static_cast<std::size_t>(std::numeric_limits<long long>::max()))
            fail(std::string(what) + " " + std::to_string(v) + " out of range: tags are positive");
        return static_cast<long long>(v);
    }
    // A count of items of at least `bytes` bytes each that the rest of the file can hold.
    std::size_t count(const char* what, std::size_t bytes) {
        std::size_t n = get<std::size_t>(what);
        // Dividing avoids the overflow that n * bytes could have: with 100 bytes left and 32 per
        // item, a count of 4 is refused. It also lets callers size a vector by the count.
        if (n > (s_.size() - pos_) / bytes) fail(std::string(what) + " " + std::to_string(n) + " beyond the file's size");
        return n;
    }
    double real(const char* what) {
        double v = get<double>(what);
        if (!std::isfinite(v)) fail(std::string("finite number expected for ") + what);
        return v;
    }
    // The next text line, after any line ends left by the data before it.
    std::string line() {
        while (pos_ < s_.size() && (s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
        std::size_t e = s_.find('\n', pos_);
        if (e == std::string::npos) e = s_.size();
        std::string l = s_.substr(pos_, e - pos_);
        pos_ = e;
        if (!l.empty() && l.back() == '\r') l.pop_back();
        return l;
    }
    bool at_end() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        return pos_ >= s_.size();
    }
    // The text up to the end of a text section, its end line included.
    std::string text_section(const std::string& section) {
        std::string end = "$End" + section;
        // Finds the first occurrence from here as plain bytes, without regard to line ends.
        std::size_t e = s_.find(end, pos_);
        if (e == std::string::npos) fail("section $" + section + " has no end");
        std::string t = s_.substr(pos_, e + end.size() - pos_);
        pos_ = e + end.size();
        return t;
    }
    void expect_end(const std::string& section) {
        // line first skips line ends, so the end mark may follow the binary data directly or on a
        // new line.
        std::string l = line();
        if (l != "$End" + section) fail("'$End" + section + "' expected");
    }
    [[noreturn]] void fail(const std::string& what) const {
        // Gives the reader's position: for a value read and then refused, the byte just after it.
        throw ToolError(name_ + ": byte " + std::to_string(pos_) + ": " + what);
    }

private:
    const std::string& s_;
    std::string name_;
    std::size_t pos_;
};

void binary_entities(Bytes& b, Reading& r) {
    std::size_t counts[4];
    // The sizes passed to count are lower bounds for one item, enough to refuse absurd counts
    // before the loops start.
    for (std::size_t& c : counts) c = b.count("number of entities", 4);
    for (int dim = 0; dim < 4; ++dim)
        for (std::size_t k = 0; k < counts[dim]; ++k) {
            int tag = b.integer("entity tag");
            for (int c = 0; c < (dim == 0 ? 3 : 6); ++c) b.real("entity bounding box");
            std::size_t np = b.count("number of physical tags", 4);
            std::vector<int>& phys = r.entity_groups[{dim, tag}];
            for (std::size_t p = 0; p < np; ++p) phys.push_back(b.integer("physical tag"));
            if (dim > 0) {
                // Read and dropped like the bounding boxes, to reach the next entity.
                std::size_t nb = b.count("number of bounding entities", 4);
                for (std::size_t c = 0; c < nb; ++c) b.integer("bounding entity");
            }
        }
    b.expect_end("Entities");
}

void binary_nodes(Bytes& b, Reading& r) {
    std::size_t blocks = b.count("number of node blocks", 16);
    // The total and the smallest and largest tag, passed over as in the ASCII reader.
    for (int k = 0; k < 3; ++k) b.get<std::size_t>("node counts");
    for (std::size_t k = 0; k < blocks; ++k) {
        int dim = b.integer("entity dimension");
        b.integer("entity tag");
        int parametric = b.integer("parametric flag");
        // A node takes at least 8 bytes for its tag and 24 for its coordinates, hence 32.
        std::size_t n = b.count("number of nodes in block", 32);
        std::vector<long long> tags(n);
        for (long long& t : tags) t = b.tag("node tag");
        for (long long t : tags) {
            double x = b.real("x"), y = b.real("y"), z = b.real("z");
            if (parametric)
                for (int c = 0; c < dim; ++c) b.real("parametric coordinate");
            r.msh.nodes.push_back(MshNode{t, x, y, z});
        }
    }
    b.expect_end("Nodes");
}

void binary_elements(Bytes& b, Reading& r) {
    std::size_t blocks = b.count("number of element blocks", 16);
    for (int k = 0; k < 3; ++k) b.get<std::size_t>("element counts");
    for (std::size_t k = 0; k < blocks; ++k) {
        int dim = b.integer("entity dimension");
        int entity = b.integer("entity tag");
        int type = b.integer("element type");
        // Looked up before the count, which needs the node count to know an element's size.
        const TypeInfo* info = type_info(type);
        if (!info) b.fail("unknown Gmsh element type " + std::to_string(type));
        // One tag for the element and one per node, 8 bytes each: a 4-node quadrangle takes 40
        // bytes.
        std::size_t n = b.count("number of elements in block", 8 * (1 + static_cast<std::size_t>(info->nodes)));
        auto phys = r.entity_groups.find({dim, entity});
        for (std::size_t e = 0; e < n; ++e) {
            MshElement el;
            el.tag = b.tag("element tag");
            el.type = type;
            for (int c = 0; c < info->nodes; ++c) el.nodes.push_back(b.tag("element node"));
            // Tested after the node tags, which must be consumed whether or not the element has a
            // group.
            if (phys == r.entity_groups.end()) continue;
            for (int g : phys->second) group(r, dim, g).elements.push_back(el);
        }
    }
    b.expect_end("Elements");
}

// pos is the first byte after the format line, where the marker stands.
Msh parse_binary_41(const std::string& text, const std::string& name, std::size_t pos) {
    Reading r;
    r.msh.version = "4.1";
    Bytes b(text, name, pos);
    // The writer stores the integer 1 in its own byte order; read in the other order it is
    // 16777216, and every later number would be wrong too.
    if (b.integer("byte-order marker") != 1) b.fail("binary mesh written with another byte order");
    b.expect_end("MeshFormat");
    bool nodes = false, elements = false;
    while (!b.at_end()) {
        std::string head = b.line();
        if (head.size() < 2 || head[0] != '$') b.fail("section header expected, found '" + head + "'");
        std::string section = head.substr(1);
        // Skip the line end after the header: the binary data follows it.
        b.get<char>("line end");
        if (section == "PhysicalNames") {
            // Physical names are text in a binary file too, so they go through the ASCII reader.
            // The copy must live as long as the Tokens that refer to it.
            std::string names = b.text_section(section);
            Tokens t(names, name);
            read_names(t, r);
        } else if (section == "Entities") {
            binary_entities(b, r);
        } else if (section == "Nodes") {
            binary_nodes(b, r);
            nodes = true;
        } else if (section == "Elements") {
            binary_elements(b, r);
            elements = true;
        } else {
            // Unknown sections are skipped by searching for their end mark.
            b.text_section(section);
        }
    }
    if (!nodes || !elements) b.fail("the mesh has no $Nodes or no $Elements section");
    return finish(r, name);
}

}  // namespace

// A binary search that needs the nodes ascending by tag, as finish leaves them. The pointer goes
// into msh.nodes and holds only while that vector is unchanged; an absent tag gives null.
const MshNode* find_node(const Msh& msh, long long tag) {
    auto it = std::lower_bound(msh.nodes.begin(), msh.nodes.end(), tag,
                               [](const MshNode& n, long long t) { return n.tag < t; });
    return it != msh.nodes.end() && it->tag == tag ? &*it : nullptr;
}

// Gives -1 for a type outside the table, so that callers need not test a pointer.
int element_type_dim(int type) {
    const TypeInfo* info = type_info(type);
    return info ? info->dim : -1;
}

// Meant for messages, so an unknown type still gets a text with its number.
std::string element_type_name(int type) {
    const TypeInfo* info = type_info(type);
    std::string n = info ? info->name : "unknown element";
    return n + " (Gmsh type " + std::to_string(type) + ")";
}

Msh parse_msh(const std::string& text, const std::string& name) {
    Tokens t(text, name);
    Reading r;
    // Testing at_end first gives an empty file this message instead of an unexpected end.
    if (t.at_end() || t.word() != "$MeshFormat") t.fail("not a Gmsh mesh file: '$MeshFormat' expected");
    std::string version = t.word();
    long long file_type = t.integer("file type");
    long long data_size = t.integer("data size");
    if (file_type != 0) {
        if (version != "4.1") t.fail("binary mesh files are read in format 4.1 only: save the mesh as 4.1 or as ASCII");
        // Bytes reads counts and tags as std::size_t, so the file must use the same width.
        if (data_size != static_cast<long long>(sizeof(std::size_t)))
            t.fail("binary mesh with data size " + std::to_string(data_size) + " is not read");
        // The binary data starts after the format line, the file's second line.
        return parse_binary_41(text, name, text.find('\n', text.find('\n') + 1) + 1);
    }
    if (version == "4.1")
        r.msh.version = "4.1";
    else if (version == "2.2")
        r.msh.version = "2.2";
    else
        t.fail("mesh format " + version + " is not read: save it as format 4.1 or 2.2 (gmsh -format msh41)");
    // A binary file may hold a one-line integer marker here; ASCII has none.
    expect_end(t, "MeshFormat");
    bool nodes = false, elements = false;
    while (!t.at_end()) {
        std::string head = t.word();
        if (head.size() < 2 || head[0] != '$') t.fail("section header expected, found '" + head + "'");
        std::string section = head.substr(1);
        if (section == "PhysicalNames") {
            read_names(t, r);
        } else if (section == "Entities" && r.msh.version == "4.1") {
            read_entities(t, r);
        } else if (section == "Nodes") {
            r.msh.version == "4.1" ? read_nodes_41(t, r) : read_nodes_22(t, r);
            nodes = true;
        } else if (section == "Elements") {
            r.msh.version == "4.1" ? read_elements_41(t, r) : read_elements_22(t, r);
            elements = true;
        } else {
            // Every other section is passed over, including $Entities in a 2.2 file.
            skip_section(t, section);
        }
    }
    // Both sections are required, though either may be empty; other sections may be missing.
    if (!nodes || !elements) t.fail("the mesh has no $Nodes or no $Elements section");
    return finish(r, name);
}

namespace {

bool begins_as_mesh(std::string_view text) {
    // Compares only as many characters as there are, up to 11, so a text cut short such as "$Mesh"
    // passes, and so does one that is all blanks; parse_msh decides in the end.
    std::size_t a = text.find_first_not_of(" \t\r\n");
    return a == std::string::npos || text.compare(a, 11, "$MeshFormat", 0, std::min<std::size_t>(11, text.size() - a)) == 0;
}

}  // namespace

Msh read_msh(const std::string& path) {
    // The whole file at once: a mesh of a million nodes is read in a few reads.
    std::string text = read_whole_file(path, "the mesh file", begins_as_mesh);
    // The path doubles as the name shown in the messages.
    return parse_msh(text, path);
}

}  // namespace planefe::tools

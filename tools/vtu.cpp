/*
 * Turns solved models into VTK XML files: for each solution a mesh grid and a grid of its Gauss
 * points, with collection files that tie several sets together. The mesh and Gauss writers
 * describe a grid as named arrays whose values are computed by closures, and nothing is evaluated
 * until render() walks them. render() first fixes the offset of each array, then writes the XML,
 * then in the binary formats the data itself, in the order the offsets were counted. The closures
 * refer to the solution and to locals of the writer, so those must stay alive and unchanged until
 * render() returns. Output passes through a buffer that a background thread empties, and a failed
 * write comes back as false with errno set. write_results() pairs the paths with the functions
 * that fill them, by position.
 */
#include "vtu.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <system_error>
#include <type_traits>

#include "fields.hpp"
#include "number_text.hpp"
#include "output_files.hpp"
#include "platform/progress.hpp"
#include "stress.hpp"
#include "vtu_names.hpp"

namespace planefe::tools {
namespace {

// The output file through a buffer of its own, each full piece written on a
// thread while the next is formed.
struct Sink {
    // The buffer is handed over once it holds this much, 4 MiB. It is a threshold and not a limit:
    // the text that crosses it stays whole in the same piece.
    static constexpr std::size_t PIECE = 1u << 22;
    std::FILE* f;
    std::string buf;
    bool ok = true;
    // Kept here because errno belongs to each thread: the value seen by the writing thread would
    // not show in the caller's. The caller reads it only after wait(), so it needs no lock.
    int err = 0;          // the errno of the first failed write
    std::string writing;  // the piece on its way to the file
    // Declared last so that it is destroyed first. The destructor of a future from std::async
    // waits for its thread, so if an exception unwinds the sink, the text being written outlives
    // the write.
    std::future<bool> written;
    bool full() const { return buf.size() >= PIECE; }
    bool write_piece() {
        // An empty piece counts as written, since fwrite then returns 0 and the size is 0 too.
        // finish() relies on this when nothing is left in the buffer.
        if (std::fwrite(writing.data(), 1, writing.size(), f) == writing.size()) return true;
        if (err == 0) err = errno;
        return false;
    }
    void wait() {
        // get() stands first so that the thread is joined even after an earlier failure; with ok
        // in front, the && would skip it. get() also leaves the future invalid, so a second wait()
        // does nothing.
        if (written.valid()) ok = written.get() && ok;
    }
    void flush() {
        // The previous write must end before the swap, because the thread reads the very string
        // that is about to be exchanged. So at most one piece is under way, and pieces reach the
        // file in order.
        wait();
        // The swap passes the full text over without copying it, and the buffer takes the storage
        // of the piece already written.
        writing.swap(buf);
        buf.clear();
        try {
            // The thread holds the address of this sink, which therefore must not be moved or
            // copied while a write is under way.
            written = std::async(std::launch::async, [this] { return write_piece(); });
        } catch (const std::system_error&) {
            // No thread to be had: the piece is written here.
            ok = write_piece() && ok;
        }
    }
    // The last piece written; true when every write succeeded, else errno
    // is that of the first failure.
    bool finish() {
        flush();
        wait();
        // Set on the calling thread and after the last wait, so that the caller can read it as
        // after a plain failed write.
        if (!ok) errno = err;
        return ok;
    }
    void put(const char* p, std::size_t n) {
        buf.append(p, n);
        if (full()) flush();
    }
    void put(const std::string& t) { put(t.data(), t.size()); }
};

const char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 of a byte stream given in pieces; finish() pads the last group.
struct Base64 {
    Sink& out;
    unsigned char held[3] = {};
    // The number of bytes in held that wait for a full group, 0 to 2 between calls.
    int n = 0;
    static void group(const unsigned char* d, char* q) {
        // Three bytes make 24 bits, read out as four 6-bit indices from the top. The bytes are
        // unsigned, so none spreads a sign bit over its neighbours, and the first index needs no
        // mask as nothing lies above bit 23.
        unsigned v = (d[0] << 16) | (d[1] << 8) | d[2];
        q[0] = B64[v >> 18];
        q[1] = B64[(v >> 12) & 63];
        q[2] = B64[(v >> 6) & 63];
        q[3] = B64[v & 63];
    }
    void put(const char* p, std::size_t len) {
        const unsigned char* d = reinterpret_cast<const unsigned char*>(p);
        std::size_t k = 0;
        while (n > 0 && n < 3 && k < len) {
            held[n++] = d[k++];
            if (n == 3) {
                char q[4];
                group(held, q);
                out.put(q, 4);
                n = 0;
            }
        }
        char q[4096];
        while (len - k >= 3) {
            // At most 1024 groups a round, which fill the 4096 characters of q from 3072 bytes.
            // Eight bytes on an empty state give m = 2, so 8 characters go out and 2 bytes remain.
            std::size_t m = std::min((len - k) / 3, sizeof q / 4);
            for (std::size_t g = 0; g < m; ++g) group(d + k + 3 * g, q + 4 * g);
            out.put(q, 4 * m);
            k += 3 * m;
        }
        // Fewer than three bytes left, and none held: kept for the next piece.
        for (std::size_t r = 0; r < len - k; ++r) held[r] = d[k + r];
        n = static_cast<int>(len - k);
    }
    void finish() {
        if (n == 0) return;
        unsigned v = held[0] << 16 | (n > 1 ? held[1] << 8 : 0);
        // One held byte gives two characters and two signs of padding, two bytes give three and
        // one. The single byte 1 becomes "AQ==", the bytes 1 and 2 become "AQI=".
        char q[4] = {B64[v >> 18], B64[(v >> 12) & 63], n > 1 ? B64[(v >> 6) & 63] : '=', '='};
        out.put(q, 4);
        n = 0;
    }
};

// Each group of three bytes, the last one perhaps partial, takes four characters: 8 bytes give 12,
// 9 also give 12, and 0 give 0.
std::size_t base64_size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// One data array: `count` tuples of its components, value(i, c) giving
// component c of tuple i, formed when the array is written.
struct Array {
    const char* type;  // Float64, Int64, Int32, UInt8
    std::string name;
    std::vector<const char*> components;
    std::size_t count = 0;
    std::size_t size = 0;  // bytes of one value
    // Appends value k (tuple k / components, component k % components): its
    // bytes to a string, or its text to the file.
    std::function<void(std::size_t k, std::string&)> binary;
    std::function<void(std::size_t k, Sink&)> text;
    std::vector<int> rows;  // ASCII: values per line when they vary (connectivity)
    // Five tuples of three doubles make 5 * 3 * 8 = 120 bytes. This is the size of the binary
    // form; the ASCII text has no length known beforehand.
    std::size_t bytes() const { return count * components.size() * size; }
};

// T is the type stored in the file and must agree with the name in `type`, which is only written
// to the XML and is not checked against it.
template <class T>
Array make(const char* type, std::string name, std::vector<const char*> components, std::size_t count,
           const auto& value) {
    Array a{type, std::move(name), std::move(components), count, sizeof(T), {}, {}, {}};
    // Taken from the array, since the parameter has just been moved from.
    std::size_t nc = a.components.size();
    // Both closures keep their own copy of value, as the caller passes a temporary. What value
    // itself captured by reference is not copied and must live until the array is written. With nc
    // = 3, k = 7 asks for component 1 of tuple 2.
    a.binary = [value, nc](std::size_t k, std::string& s) {
        T v = static_cast<T>(value(k / nc, static_cast<int>(k % nc)));
        s.append(reinterpret_cast<const char*>(&v), sizeof v);
    };
    a.text = [value, nc](std::size_t k, Sink& s) {
        T v = static_cast<T>(value(k / nc, static_cast<int>(k % nc)));
        if constexpr (std::is_floating_point_v<T>)
            s.put(real_text(v));
        else
            s.put(std::to_string(static_cast<long long>(v)));
    };
    // An integer is widened before it is turned to text, so a UInt8 comes out as a number and not
    // as a character.
    return a;
}

// The grid's XML with its arrays in sections (Points, Cells, PointData,
// CellData), each section's opening tag as given.
struct Grid {
    std::size_t points = 0, cells = 0;
    std::vector<Array> field;  // the field data, each array with its number of tuples
    std::vector<std::pair<std::string, std::vector<Array>>> sections;
};

// The XML comes before the data it points into, so the offsets are summed first from the array
// sizes alone. Returns false with errno set when a write failed.
bool render(const Grid& g, VtuFormat format, std::FILE* f) {
    // The appended data holds the arrays in the reverse of their order in
    // the XML. Any order is valid; this one keeps meshio's reader of raw
    // data, which looks each array up by its offset after it has already
    // renumbered the arrays before it, from taking an earlier array whose
    // new offset happens to equal a later one's.
    std::vector<const Array*> appended;
    for (const Array& a : g.field) appended.insert(appended.begin(), &a);
    for (const auto& section : g.sections)
        for (const Array& a : section.second) appended.insert(appended.begin(), &a);
    // Keyed by the address of the array, so the grid must not change during the call and the loops
    // below must take each array by reference: a copy would not be found.
    std::map<const Array*, std::size_t> offset_of;
    std::size_t offset = 0;  // of the next array in the appended data
    for (const Array* a : appended) {
        // An array starts where those before it end, each with its 8-byte count in front. In raw
        // form arrays of 24 and 16 bytes start at 0 and 32, and the next at 56.
        offset_of[a] = offset;
        // The byte count and the data are encoded each on its own.
        offset += format == VtuFormat::RAW ? 8 + a->bytes() : base64_size(8) + base64_size(a->bytes());
    }
    Sink s{f, {}, true, 0, {}, {}};
    s.buf.reserve(Sink::PIECE + 64);
    s.put("<?xml version=\"1.0\"?>\n");
    s.put("<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n");
    auto put_array = [&](const Array& a, const std::string& indent, bool field) {
        std::string head = indent + "<DataArray type=\"" + a.type + "\" Name=\"" + xml_escaped(a.name) + "\"";
        if (field) head += " NumberOfTuples=\"" + std::to_string(a.count) + "\"";
        // Connectivity has rows of differing length, so it declares no number of components.
        if (a.rows.empty()) head += " NumberOfComponents=\"" + std::to_string(a.components.size()) + "\"";
        if (a.components.size() > 1)
            for (std::size_t c = 0; c < a.components.size(); ++c)
                head += " ComponentName" + std::to_string(c) + "=\"" + a.components[c] + "\"";
        if (format != VtuFormat::ASCII) {
            s.put(head + " format=\"appended\" offset=\"" + std::to_string(offset_of[&a]) + "\"/>\n");
            return;
        }
        s.put(head + " format=\"ascii\">\n");
        // k runs over all values and line over the rows. Rows of 3 and 4 put values 0 to 2 on the
        // first line and 3 to 6 on the second; the rows must add up to the number of values.
        std::size_t values = a.count * a.components.size(), k = 0, line = 0;
        while (k < values) {
            std::size_t per = a.rows.empty() ? a.components.size() : static_cast<std::size_t>(a.rows[line++]);
            s.put(indent + " ");
            for (std::size_t c = 0; c < per; ++c) {
                s.put(" ", 1);
                a.text(k++, s);
            }
            s.put("\n", 1);
        }
        s.put(indent + "</DataArray>\n");
    };
    s.put("  <UnstructuredGrid>\n");
    if (!g.field.empty()) {
        s.put("    <FieldData>\n");
        for (const Array& a : g.field) put_array(a, "      ", true);
        s.put("    </FieldData>\n");
    }
    s.put("    <Piece NumberOfPoints=\"" + std::to_string(g.points) + "\" NumberOfCells=\"" + std::to_string(g.cells) +
          "\">\n");
    for (const auto& [open, arrays] : g.sections) {
        s.put("      <" + open + ">\n");
        for (const Array& a : arrays) put_array(a, "        ", false);
        // The closing tag is the opening text up to its first blank, so the attributes of
        // PointData are dropped. With no blank find() gives npos and the whole name is kept.
        s.put("      </" + open.substr(0, open.find(' ')) + ">\n");
    }
    s.put("    </Piece>\n  </UnstructuredGrid>\n");
    if (format != VtuFormat::ASCII) {
        // The underscore marks the start of the data in the VTK format, and offsets count from the
        // character after it. Nothing may be put between it and the first array.
        s.put(std::string("  <AppendedData encoding=\"") + (format == VtuFormat::RAW ? "raw" : "base64") + "\">\n   _");
        for (const Array* array : appended) {
            const Array& a = *array;
            // A 64-bit count, to agree with the header_type declared at the top of the file.
            std::uint64_t n = a.bytes();
            std::size_t values = a.count * a.components.size();
            if (format == VtuFormat::RAW) {
                s.put(reinterpret_cast<const char*>(&n), sizeof n);
                for (std::size_t k = 0; k < values; ++k) {
                    // The value goes straight into the sink's buffer, past put(), so the test for
                    // a full piece has to be made here.
                    a.binary(k, s.buf);
                    if (s.full()) s.flush();
                }
                continue;
            }
            Base64 head{s};
            head.put(reinterpret_cast<const char*>(&n), sizeof n);
            head.finish();
            // The values' bytes gathered in pieces, each encoded as it fills.
            std::string bytes;
            Base64 body{s};
            for (std::size_t k = 0; k < values; ++k) {
                a.binary(k, bytes);
                if (bytes.size() >= (1u << 16)) {
                    body.put(bytes.data(), bytes.size());
                    bytes.clear();
                }
            }
            body.put(bytes.data(), bytes.size());
            body.finish();
        }
        s.put("\n  </AppendedData>\n");
    }
    s.put("</VTKFile>\n");
    return s.finish();
}

// A text as a field array of its bytes: meshio reads no string arrays.
Array text_array(std::string name, const std::string& text) {
    // The closure takes a copy of the text, because the array is written long after this call and
    // the string given may be gone by then. Each byte is one tuple, so "mm" is stored as 109 109.
    return make<std::uint8_t>("UInt8", std::move(name), {""}, text.size(), [text](std::size_t i, int) {
        return static_cast<unsigned char>(text[i]);
    });
}

}  // namespace

bool write_vtu_mesh(const Solution& S, VtuFormat format, std::FILE* f) {
    const Model& M = *S.M;
    std::size_t np = S.point_node.size(), ne = static_cast<std::size_t>(M.NELEMS);
    // Points count from 0. Values of the nodes are looked up through this mapping, while stress,
    // strain and material are indexed by the point itself, so points on the same node share
    // displacement but may differ in stress.
    auto node = [&](std::size_t i) { return S.point_node[i]; };
    // Cells count from 0 in the file, elements from 1 in the model.
    auto elem = [](std::size_t i) { return static_cast<int>(i) + 1; };
    bool axi = S.axisymmetric();
    Grid g{np, ne, {}, {}};
    // Trailing blanks are cut: "BEAM  " has its last other character at 3 and keeps 4. A title of
    // blanks alone gives npos, which plus 1 wraps to 0, so it becomes empty and is left out.
    std::string title = M.TITLE.substr(0, M.TITLE.find_last_not_of(' ') + 1);
    if (!title.empty()) g.field.push_back(text_array("title", title));
    if (S.units.given()) {
        g.field.push_back(text_array("length_unit", S.units.length));
        g.field.push_back(text_array("force_unit", S.units.force));
        g.field.push_back(text_array("stress_unit", S.units.stress));
    }
    if (S.estimated)
        g.field.push_back(make<double>("Float64", "error_estimate", {"eta_percent", "error_norm", "solution_norm"}, 1,
                                       [&S](std::size_t, int c) {
                                           return c == 0 ? S.eta : c == 1 ? S.error_norm : S.solution_norm;
                                       }));
    if (S.applied_known) {
        // Copied, and captured by value below, because this block ends before render() reads the
        // array. The same holds for the pairs of each support group.
        Totals a = S.applied;
        g.field.push_back(make<double>("Float64", "applied_load", {"FX", "FY", "moment"}, 1, [a](std::size_t, int c) {
            return c == 0 ? a.fx : c == 1 ? a.fy : a.moment;
        }));
    }
    for (const SupportGroup& sg : S.groups) {
        // (node, held) pairs, the nodes ascending.
        std::vector<std::pair<int, int>> held;
        for (int n : sg.x) held.push_back({n, SUPPORT_X});
        for (int n : sg.y) held.push_back({n, SUPPORT_Y});
        std::sort(held.begin(), held.end());
        std::vector<std::pair<int, int>> pairs;
        // Sorting has brought the entries of a node together, so comparing with the last pair is
        // enough. Nodes 7 and 3 held in x and node 3 in y give (3, X and Y) and (7, X); a node
        // listed twice changes nothing.
        for (auto [n, h] : held) {
            if (!pairs.empty() && pairs.back().first == n) pairs.back().second |= h;
            else pairs.push_back({n, h});
        }
        g.field.push_back(make<std::int32_t>("Int32", SUPPORT_GROUP + sg.name, {"node", "held"}, pairs.size(),
                                             [pairs](std::size_t i, int c) {
                                                 return c == 0 ? pairs[i].first : pairs[i].second;
                                             }));
    }
    g.sections.push_back({"Points", {make<double>("Float64", "Points", {"X", "Y", "Z"}, np, [&](std::size_t i, int c) {
                              return M.COORD(c + 1, node(i));
                          })}});
    // The file stores the nodes of all cells in one run, and for each cell the position just past
    // its end. Cells of 3 and 4 nodes give offsets 3 and 7, and rows 3 and 4 for the ASCII lines.
    std::vector<std::int64_t> conn, offsets;
    std::vector<int> rows;
    for (int e = 1; e <= M.NELEMS; ++e) {
        for (int k = 1; k <= M.nodes_of(e); ++k) conn.push_back(static_cast<std::int64_t>(S.point_of(e, k)));
        offsets.push_back(static_cast<std::int64_t>(conn.size()));
        rows.push_back(M.nodes_of(e));
    }
    Array connectivity = make<std::int64_t>("Int64", "connectivity", {""}, conn.size(),
                                            [&](std::size_t i, int) { return conn[i]; });
    connectivity.rows = std::move(rows);
    g.sections.push_back(
        {"Cells",
         {std::move(connectivity),
          make<std::int64_t>("Int64", "offsets", {""}, ne, [&](std::size_t i, int) { return offsets[i]; }),
          make<std::uint8_t>("UInt8", "types", {""}, ne,
                             [&](std::size_t i, int) { return vtk_cell_type(M.nodes_of(elem(i))); })}});
    // The components in the report's order; in axisymmetry x is the radius,
    // y the axis and the fourth the hoop direction.
    std::vector<const char*> stress, strain;
    // The position of a key here is also the index into the stress or strain values of a point, so
    // changing the order would put names on the wrong components.
    for (const char* key : {"sx", "sy", "txy", "sz"}) stress.push_back(axi ? find_field(key)->axi : find_field(key)->plane);
    for (const char* key : {"ex", "ey", "gxy", "ez"}) strain.push_back(axi ? find_field(key)->axi : find_field(key)->plane);
    std::vector<const char*> xyz = axi ? std::vector<const char*>{"r", "z", "theta"} : std::vector<const char*>{"x", "y", "z"};
    // The third component is always zero: the model moves in its plane, but VTK takes vectors with
    // three components.
    auto U = [&](std::size_t i, int c) { return c == 0 ? S.ux(node(i)) : c == 1 ? S.uy(node(i)) : 0.0; };
    auto support = [&](std::size_t i) {
        int n = node(i);
        // Each flag is added at most once, so the sum tells which apply. A displacement counts as
        // prescribed when it differs from the FREE mark, even if it is zero, and a spring in
        // either direction sets the same flag.
        return (M.UBAR(1, n) != FREE ? SUPPORT_X : 0) + (M.UBAR(2, n) != FREE ? SUPPORT_Y : 0) +
               (M.SPRING(1, n) != 0.0 || M.SPRING(2, n) != 0.0 ? SUPPORT_SPRING : 0);
    };
    // The arrays named in the opening tag are those a viewer takes as active, so they must match
    // names in the list. Reactions lie two to a node: node 3 has x at index 4 and y at index 5.
    g.sections.push_back(
        {"PointData Vectors=\"displacement\" Scalars=\"von_mises\"",
         {make<std::int32_t>("Int32", "node", {""}, np, [&](std::size_t i, int) { return node(i); }),
          make<std::int32_t>("Int32", "material", {""}, np, [&](std::size_t i, int) { return S.point_material[i]; }),
          make<double>("Float64", "displacement", xyz, np, U),
          make<double>("Float64", "displacement_magnitude", {""}, np,
                       [&](std::size_t i, int) { return std::hypot(U(i, 0), U(i, 1)); }),
          make<double>("Float64", "reaction", xyz, np,
                       [&](std::size_t i, int c) {
                           return c < 2 ? S.reactions[static_cast<std::size_t>(2 * node(i) - 2 + c)] : 0.0;
                       }),
          make<double>("Float64", "force", xyz, np,
                       [&](std::size_t i, int c) { return c == 0 ? S.fx(node(i)) : c == 1 ? S.fy(node(i)) : 0.0; }),
          make<std::int32_t>("Int32", "support", {""}, np, [&](std::size_t i, int) { return support(i); }),
          make<double>("Float64", "stress", stress, np, [&](std::size_t i, int c) { return S.sig[i][static_cast<std::size_t>(c)]; }),
          make<double>("Float64", "von_mises", {""}, np, [&](std::size_t i, int) { return von_mises(S.sig[i].data()); }),
          make<double>("Float64", "tresca", {""}, np, [&](std::size_t i, int) { return tresca(S.sig[i].data()); }),
          make<double>("Float64", "principal_stress", {"sigma_1", "sigma_2"}, np,
                       [&](std::size_t i, int c) {
                           Principal p = principal(S.sig[i].data());
                           return c == 0 ? p.s1 : p.s2;
                       }),
          make<double>("Float64", "principal_angle", {""}, np,
                       [&](std::size_t i, int) { return principal(S.sig[i].data()).angle; }),
          make<double>("Float64", "strain", strain, np, [&](std::size_t i, int c) { return S.eps[i][static_cast<std::size_t>(c)]; }),
          make<std::int32_t>("Int32", "elements_around", {""}, np, [&](std::size_t i, int) { return S.around[i]; })}});
    // back() is still the point data here, so this has to come before the cell section is added.
    if (S.estimated)
        g.sections.back().second.push_back(make<double>("Float64", "recovered_stress", stress, np, [&](std::size_t i, int c) {
            return S.recovered[i][static_cast<std::size_t>(c)];
        }));
    // The analysis type belongs to the material, so it is reached through the material number of
    // the element.
    g.sections.push_back(
        {"CellData Scalars=\"material\"",
         {make<std::int32_t>("Int32", "element", {""}, ne, [&](std::size_t i, int) { return elem(i); }),
          make<std::int32_t>("Int32", "material", {""}, ne, [&](std::size_t i, int) { return M.ELMAT(elem(i)); }),
          make<std::int32_t>("Int32", "analysis_type", {""}, ne,
                             [&](std::size_t i, int) { return M.ANTYPE(M.ELMAT(elem(i))); }),
          make<double>("Float64", "area", {""}, ne, [&](std::size_t i, int) { return S.AREA(elem(i)); }),
          make<double>("Float64", "volume", {""}, ne, [&](std::size_t i, int) { return S.VOLUME(elem(i)); })}});
    if (S.estimated) {
        std::vector<Array>& cells = g.sections.back().second;
        // The error is indexed by the cell from 0, the density by the element number from 1.
        cells.push_back(make<double>("Float64", "error", {""}, ne, [&](std::size_t i, int) { return S.error[i]; }));
        cells.push_back(make<double>("Float64", "error_density", {""}, ne,
                                     [&](std::size_t i, int) { return S.error_density(elem(i)); }));
    }
    return render(g, format, f);
}

// Each Gauss point becomes a vertex cell of its own, so there are as many cells as points. Three
// points give connectivity 0 1 2 and offsets 1 2 3. An empty list gives a valid grid with no
// points.
bool write_vtu_gauss(const Solution& S, VtuFormat format, std::FILE* f) {
    const std::vector<GaussPoint>& G = S.gauss;
    std::size_t n = G.size();
    Grid g{n, n, {}, {}};
    g.sections.push_back({"Points", {make<double>("Float64", "Points", {"X", "Y", "Z"}, n, [&](std::size_t i, int c) {
                              return c == 0 ? G[i].X : c == 1 ? G[i].Y : 0.0;
                          })}});
    g.sections.push_back(
        {"Cells",
         {make<std::int64_t>("Int64", "connectivity", {""}, n, [&](std::size_t i, int) { return i; }),
          make<std::int64_t>("Int64", "offsets", {""}, n, [&](std::size_t i, int) { return i + 1; }),
          make<std::uint8_t>("UInt8", "types", {""}, n, [&](std::size_t, int) { return VTK_VERTEX; })}});
    // The components in the report's order; in axisymmetry X is the radius and Z the hoop direction.
    g.sections.push_back(
        {"PointData Scalars=\"von_mises\"",
         {make<std::int32_t>("Int32", "element", {""}, n, [&](std::size_t i, int) { return G[i].e; }),
          make<std::int32_t>("Int32", "point", {""}, n, [&](std::size_t i, int) { return G[i].p; }),
          make<std::int32_t>("Int32", "analysis_type", {""}, n, [&](std::size_t i, int) { return G[i].type; }),
          make<double>("Float64", "strain", {"EPSX", "EPSY", "GXY", "EPSZ"}, n,
                       [&](std::size_t i, int c) { return G[i].eps[c]; }),
          make<double>("Float64", "stress", {"SIGX", "SIGY", "TXY", "SIGZ"}, n,
                       [&](std::size_t i, int c) { return G[i].sig[c]; }),
          make<double>("Float64", "von_mises", {""}, n, [&](std::size_t i, int) { return G[i].vm; })}});
    return render(g, format, f);
}

// Each set becomes one time step numbered from 0, so a viewer can step through them. names must
// have at least as many entries as files. The directory is cut off, since the collection lies
// beside its grids; without a slash, npos plus 1 is 0 and the name stays whole.
std::string vtu_collection(const std::vector<std::string>& files, const std::vector<std::string>& names) {
    std::string s = "<?xml version=\"1.0\"?>\n<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
                    "  <Collection>\n";
    for (std::size_t k = 0; k < files.size(); ++k)
        s += "    <DataSet timestep=\"" + std::to_string(k) + "\" part=\"0\" name=\"" + xml_escaped(names[k]) + "\" file=\"" +
             files[k].substr(files[k].find_last_of('/') + 1) + "\"/>\n";
    return s + "  </Collection>\n</VTKFile>\n";
}

}  // namespace planefe::tools

namespace planefe::tools {

// "run" and "run.vtu" both give run.vtu and run_gauss.vtu. A name that is nothing but the ending
// is kept as a stem, so that the stem is not left empty.
std::pair<std::string, std::string> result_files(const std::string& name) {
    std::string stem = name;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".vtu") == 0) stem.resize(stem.size() - 4);
    return {stem + ".vtu", stem + "_gauss.vtu"};
}

// Any name other than the three falls through to the choice by size, ASCII up to and including the
// limit, raw above it.
VtuFormat vtu_format(const std::string& name, int nodes) {
    if (name == "ascii") return VtuFormat::ASCII;
    if (name == "raw") return VtuFormat::RAW;
    if (name == "base64") return VtuFormat::BASE64;
    return nodes <= VTU_ASCII_NODES ? VtuFormat::ASCII : VtuFormat::RAW;
}

// The order is a contract with write_results(): mesh and Gauss file of each set in turn, then the
// two collections. Sets "a" and "b" under "run" give run_a.vtu, run_a_gauss.vtu, run_b.vtu,
// run_b_gauss.vtu, run.pvd and run_gauss.pvd.
std::vector<std::string> result_paths(const std::vector<std::string>& names, const std::string& name) {
    // Only a single set without a name goes without suffix and collections; a single named set
    // gets both.
    bool one = names.size() == 1 && names[0].empty();
    std::string stem = result_files(name).first;
    stem.resize(stem.size() - 4);
    std::vector<std::string> paths;
    for (const std::string& set : names) {
        auto [mesh, gauss] = result_files(one ? stem : stem + "_" + set);
        paths.push_back(mesh);
        paths.push_back(gauss);
    }
    if (!one) {
        paths.push_back(stem + ".pvd");
        paths.push_back(stem + "_gauss.pvd");
    }
    return paths;
}

std::vector<std::string> write_results(const std::vector<Solution>& sets, VtuFormat format, const std::string& name) {
    progress_step("writing the grids");
    std::vector<std::string> names, meshes, points;
    for (const Solution& S : sets) names.push_back(S.name);
    std::vector<std::string> paths = result_paths(names, name);
    std::vector<FileBody> bodies;
    // Set k owns paths 2k and 2k + 1, and its two bodies are added in the same order, so that each
    // body meets its own path.
    for (std::size_t k = 0; k < sets.size(); ++k) {
        const Solution& S = sets[k];
        meshes.push_back(paths[2 * k]);
        points.push_back(paths[2 * k + 1]);
        bodies.push_back([&S, format](std::FILE* f) { return write_vtu_mesh(S, format, f); });
        bodies.push_back([&S, format](std::FILE* f) { return write_vtu_gauss(S, format, f); });
    }
    // Declared outside the block because the bodies refer to them and run only later, from
    // write_files().
    std::string pvd_mesh, pvd_points;
    // More paths than bodies means that result_paths() added the collections: two named sets give
    // 6 paths against 4 bodies, a single unnamed one 2 against 2.
    if (paths.size() > bodies.size()) {
        pvd_mesh = vtu_collection(meshes, names);
        pvd_points = vtu_collection(points, names);
        bodies.push_back([&](std::FILE* f) { return std::fputs(pvd_mesh.c_str(), f) >= 0; });
        bodies.push_back([&](std::FILE* f) { return std::fputs(pvd_points.c_str(), f) >= 0; });
    }
    write_files(paths, bodies);
    return paths;
}

}  // namespace planefe::tools

#include "vtu.hpp"

#include <cstdint>
#include <cstring>

#include "mesh_model.hpp"

namespace planefe::tools {
namespace {

constexpr int VTK_VERTEX = 1, VTK_TRIANGLE = 5, VTK_QUAD = 9;

// One data array: its values in memory, little-endian as the machine holds them.
struct Array {
    const char* type;  // Float64, Int64, Int32, UInt8
    std::string name;
    std::vector<const char*> components;
    std::string bytes;
    std::vector<int> rows;  // ASCII: values per line when they vary (connectivity)
};

template <class T>
Array make(const char* type, std::string name, std::vector<const char*> components, std::size_t count,
           const auto& value) {
    Array a{type, std::move(name), std::move(components), {}, {}};
    std::size_t nc = a.components.size();
    a.bytes.resize(count * nc * sizeof(T));
    char* p = a.bytes.data();
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t c = 0; c < nc; ++c) {
            T v = static_cast<T>(value(i, static_cast<int>(c)));
            std::memcpy(p, &v, sizeof v);
            p += sizeof v;
        }
    return a;
}

void append_value(std::string& s, const Array& a, std::size_t k) {
    const char* p = a.bytes.data();
    if (a.type[0] == 'F') {
        double v;
        std::memcpy(&v, p + 8 * k, 8);
        s += real_text(v);
    } else if (a.type[3] == '6') {
        std::int64_t v;
        std::memcpy(&v, p + 8 * k, 8);
        s += std::to_string(v);
    } else if (a.type[3] == '3') {
        std::int32_t v;
        std::memcpy(&v, p + 4 * k, 4);
        s += std::to_string(v);
    } else {
        s += std::to_string(static_cast<unsigned>(static_cast<unsigned char>(p[k])));
    }
}

std::size_t value_size(const Array& a) { return a.type[0] == 'U' ? 1 : a.type[3] == '3' ? 4 : 8; }

const char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void base64(std::string& s, const char* data, std::size_t n) {
    const unsigned char* d = reinterpret_cast<const unsigned char*>(data);
    std::size_t k = 0;
    for (; k + 3 <= n; k += 3) {
        unsigned v = (d[k] << 16) | (d[k + 1] << 8) | d[k + 2];
        char q[4] = {B64[v >> 18], B64[(v >> 12) & 63], B64[(v >> 6) & 63], B64[v & 63]};
        s.append(q, 4);
    }
    if (k < n) {
        unsigned v = d[k] << 16;
        if (k + 1 < n) v |= d[k + 1] << 8;
        s += B64[v >> 18];
        s += B64[(v >> 12) & 63];
        s += k + 1 < n ? B64[(v >> 6) & 63] : '=';
        s += '=';
    }
}

// The grid's XML with its arrays in sections (Points, Cells, PointData,
// CellData), each section's opening tag as given.
struct Grid {
    std::size_t points = 0, cells = 0;
    std::vector<std::pair<std::string, std::vector<Array>>> sections;
};

std::string render(const Grid& g, VtuFormat format) {
    std::string s;
    s += "<?xml version=\"1.0\"?>\n";
    s += "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n";
    s += "  <UnstructuredGrid>\n";
    s += "    <Piece NumberOfPoints=\"" + std::to_string(g.points) + "\" NumberOfCells=\"" + std::to_string(g.cells) +
         "\">\n";
    std::string appended;
    for (const auto& [open, arrays] : g.sections) {
        s += "      <" + open + ">\n";
        for (const Array& a : arrays) {
            s += "        <DataArray type=\"";
            s += a.type;
            s += "\" Name=\"" + a.name + "\"";
            if (a.rows.empty())
                s += " NumberOfComponents=\"" + std::to_string(a.components.size()) + "\"";
            if (a.components.size() > 1)
                for (std::size_t c = 0; c < a.components.size(); ++c)
                    s += " ComponentName" + std::to_string(c) + "=\"" + a.components[c] + "\"";
            if (format != VtuFormat::ASCII) {
                s += " format=\"appended\" offset=\"" + std::to_string(appended.size()) + "\"/>\n";
                std::uint64_t n = a.bytes.size();
                if (format == VtuFormat::RAW) {
                    appended.append(reinterpret_cast<const char*>(&n), sizeof n);
                    appended += a.bytes;
                } else {
                    // The byte count and the data are encoded each on its own.
                    base64(appended, reinterpret_cast<const char*>(&n), sizeof n);
                    base64(appended, a.bytes.data(), a.bytes.size());
                }
                continue;
            }
            s += " format=\"ascii\">\n";
            std::size_t values = a.bytes.size() / value_size(a), k = 0;
            std::size_t line = 0;
            while (k < values) {
                std::size_t per = a.rows.empty() ? a.components.size() : static_cast<std::size_t>(a.rows[line++]);
                s += "         ";
                for (std::size_t c = 0; c < per; ++c) {
                    s += ' ';
                    append_value(s, a, k++);
                }
                s += '\n';
            }
            s += "        </DataArray>\n";
        }
        s += "      </" + open.substr(0, open.find(' ')) + ">\n";
    }
    s += "    </Piece>\n  </UnstructuredGrid>\n";
    if (format != VtuFormat::ASCII) {
        s += std::string("  <AppendedData encoding=\"") + (format == VtuFormat::RAW ? "raw" : "base64") + "\">\n   _";
        s += appended;
        s += "\n  </AppendedData>\n";
    }
    s += "</VTKFile>\n";
    return s;
}

}  // namespace

std::string vtu_mesh(const Analysis& A, VtuFormat format) {
    const Model& M = A.P->M;
    std::size_t nn = static_cast<std::size_t>(M.NNODES), ne = static_cast<std::size_t>(M.NELEMS);
    auto node = [](std::size_t i) { return static_cast<int>(i) + 1; };
    auto elem = [](std::size_t i) { return static_cast<int>(i) + 1; };
    Grid g{nn, ne, {}};
    g.sections.push_back({"Points", {make<double>("Float64", "Points", {"X", "Y", "Z"}, nn, [&](std::size_t i, int c) {
                              return M.COORD(c + 1, node(i));
                          })}});
    std::vector<std::int64_t> conn, offsets;
    std::vector<int> rows;
    for (int e = 1; e <= M.NELEMS; ++e) {
        for (int k = 1; k <= M.nodes_of(e); ++k) conn.push_back(M.CONNEC(k, e) - 1);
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
          make<std::uint8_t>("UInt8", "types", {""}, ne, [&](std::size_t i, int) {
              return M.nodes_of(elem(i)) == TRIANGLE ? VTK_TRIANGLE : VTK_QUAD;
          })}});
    // Symmetric tensor in the order XX YY ZZ XY YZ XZ; ZZ is the out-of-plane
    // (hoop in axisymmetry) stress.
    static const int slot[6] = {0, 1, 3, 2, -1, -1};
    g.sections.push_back(
        {"PointData Vectors=\"displacement\" Scalars=\"von_mises\" Tensors=\"stress\"",
         {make<std::int32_t>("Int32", "node", {""}, nn, [&](std::size_t i, int) { return node(i); }),
          make<double>("Float64", "displacement", {"X", "Y", "Z"}, nn,
                       [&](std::size_t i, int c) { return c == 0 ? ux(A, node(i)) : c == 1 ? uy(A, node(i)) : 0.0; }),
          make<double>("Float64", "reaction", {"X", "Y", "Z"}, nn,
                       [&](std::size_t i, int c) {
                           return c < 2 ? A.reactions[2 * i + static_cast<std::size_t>(c)] : 0.0;
                       }),
          make<double>("Float64", "stress", {"XX", "YY", "ZZ", "XY", "YZ", "XZ"}, nn,
                       [&](std::size_t i, int c) {
                           return slot[c] < 0 ? 0.0 : A.nodal_sig[i][static_cast<std::size_t>(slot[c])];
                       }),
          make<double>("Float64", "von_mises", {""}, nn, [&](std::size_t i, int) { return A.nodal_vm[i]; }),
          make<std::int32_t>("Int32", "elements_around", {""}, nn,
                             [&](std::size_t i, int) { return A.nodal_count[i]; })}});
    g.sections.push_back(
        {"CellData Scalars=\"material\"",
         {make<std::int32_t>("Int32", "element", {""}, ne, [&](std::size_t i, int) { return elem(i); }),
          make<std::int32_t>("Int32", "material", {""}, ne, [&](std::size_t i, int) { return M.ELMAT(elem(i)); }),
          make<double>("Float64", "area", {""}, ne, [&](std::size_t i, int) { return A.P->R.AREA(elem(i)); }),
          make<double>("Float64", "volume", {""}, ne, [&](std::size_t i, int) { return A.P->R.VOLUME(elem(i)); })}});
    return render(g, format);
}

std::string vtu_gauss(const Analysis& A, VtuFormat format) {
    const std::vector<GaussPoint>& G = A.gauss;
    std::size_t n = G.size();
    Grid g{n, n, {}};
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
    return render(g, format);
}

}  // namespace planefe::tools

#include "vtu.hpp"

#include <functional>

#include "mesh_model.hpp"

namespace planefe::tools {
namespace {

constexpr int VTK_VERTEX = 1, VTK_TRIANGLE = 5, VTK_QUAD = 9;

struct Xml {
    std::string s;

    // One data array of `count` tuples; value(i, c) gives component c of tuple i.
    void array(const char* type, const char* name, const std::vector<const char*>& components, std::size_t count,
               const std::function<std::string(std::size_t, int)>& value) {
        s += "        <DataArray type=\"";
        s += type;
        s += "\" Name=\"";
        s += name;
        s += "\" NumberOfComponents=\"" + std::to_string(components.size()) + "\"";
        if (components.size() > 1)
            for (std::size_t c = 0; c < components.size(); ++c)
                s += " ComponentName" + std::to_string(c) + "=\"" + components[c] + "\"";
        s += " format=\"ascii\">\n";
        for (std::size_t i = 0; i < count; ++i) {
            s += "         ";
            for (std::size_t c = 0; c < components.size(); ++c) s += " " + value(i, static_cast<int>(c));
            s += "\n";
        }
        s += "        </DataArray>\n";
    }

    void begin(std::size_t points, std::size_t cells) {
        s += "<?xml version=\"1.0\"?>\n";
        s += "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n";
        s += "  <UnstructuredGrid>\n";
        s += "    <Piece NumberOfPoints=\"" + std::to_string(points) + "\" NumberOfCells=\"" + std::to_string(cells) +
             "\">\n";
    }
    void end() { s += "    </Piece>\n  </UnstructuredGrid>\n</VTKFile>\n"; }
    void open(const char* tag) { s += std::string("      <") + tag + ">\n"; }
    void close(const char* tag) { s += std::string("      </") + tag + ">\n"; }
};

std::string R(double v) { return real_text(v); }
std::string I(long long v) { return std::to_string(v); }

}  // namespace

std::string vtu_mesh(const Analysis& A) {
    const Model& M = A.P->M;
    std::size_t nn = static_cast<std::size_t>(M.NNODES), ne = static_cast<std::size_t>(M.NELEMS);
    auto node = [](std::size_t i) { return static_cast<int>(i) + 1; };
    auto corners = [&](int e) { return M.nodes_of(e); };
    Xml x;
    x.begin(nn, ne);
    x.open("Points");
    x.array("Float64", "Points", {"X", "Y", "Z"}, nn, [&](std::size_t i, int c) { return R(M.COORD(c + 1, node(i))); });
    x.close("Points");
    x.open("Cells");
    std::vector<long long> offsets;
    long long total = 0;
    for (int e = 1; e <= M.NELEMS; ++e) offsets.push_back(total += corners(e));
    x.s += "        <DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">\n";
    for (int e = 1; e <= M.NELEMS; ++e) {
        x.s += "         ";
        for (int k = 1; k <= corners(e); ++k) x.s += " " + I(M.CONNEC(k, e) - 1);
        x.s += "\n";
    }
    x.s += "        </DataArray>\n";
    x.array("Int64", "offsets", {""}, ne, [&](std::size_t i, int) { return I(offsets[i]); });
    x.array("UInt8", "types", {""}, ne,
            [&](std::size_t i, int) { return I(corners(static_cast<int>(i) + 1) == TRIANGLE ? VTK_TRIANGLE : VTK_QUAD); });
    x.close("Cells");
    x.s += "      <PointData Vectors=\"displacement\" Scalars=\"von_mises\" Tensors=\"stress\">\n";
    x.array("Int32", "node", {""}, nn, [&](std::size_t i, int) { return I(node(i)); });
    x.array("Float64", "displacement", {"X", "Y", "Z"}, nn, [&](std::size_t i, int c) {
        return c == 0 ? R(ux(A, node(i))) : c == 1 ? R(uy(A, node(i))) : R(0.0);
    });
    x.array("Float64", "reaction", {"X", "Y", "Z"}, nn,
            [&](std::size_t i, int c) { return c < 2 ? R(A.reactions[2 * i + static_cast<std::size_t>(c)]) : R(0.0); });
    // Symmetric tensor in the order XX YY ZZ XY YZ XZ; ZZ is the out-of-plane
    // (hoop in axisymmetry) stress.
    static const int slot[6] = {0, 1, 3, 2, -1, -1};
    x.array("Float64", "stress", {"XX", "YY", "ZZ", "XY", "YZ", "XZ"}, nn, [&](std::size_t i, int c) {
        return slot[c] < 0 ? R(0.0) : R(A.nodal_sig[i][static_cast<std::size_t>(slot[c])]);
    });
    x.array("Float64", "von_mises", {""}, nn, [&](std::size_t i, int) { return R(A.nodal_vm[i]); });
    x.array("Int32", "elements_around", {""}, nn, [&](std::size_t i, int) { return I(A.nodal_count[i]); });
    x.close("PointData");
    x.s += "      <CellData Scalars=\"material\">\n";
    x.array("Int32", "element", {""}, ne, [&](std::size_t i, int) { return I(static_cast<long long>(i) + 1); });
    x.array("Int32", "material", {""}, ne, [&](std::size_t i, int) { return I(M.ELMAT(static_cast<int>(i) + 1)); });
    x.array("Float64", "area", {""}, ne, [&](std::size_t i, int) { return R(A.P->R.AREA(static_cast<int>(i) + 1)); });
    x.array("Float64", "volume", {""}, ne, [&](std::size_t i, int) { return R(A.P->R.VOLUME(static_cast<int>(i) + 1)); });
    x.close("CellData");
    x.end();
    return x.s;
}

std::string vtu_gauss(const Analysis& A) {
    const std::vector<GaussPoint>& G = A.gauss;
    std::size_t n = G.size();
    Xml x;
    x.begin(n, n);
    x.open("Points");
    x.array("Float64", "Points", {"X", "Y", "Z"}, n,
            [&](std::size_t i, int c) { return c == 0 ? R(G[i].X) : c == 1 ? R(G[i].Y) : R(0.0); });
    x.close("Points");
    x.open("Cells");
    x.array("Int64", "connectivity", {""}, n, [&](std::size_t i, int) { return I(static_cast<long long>(i)); });
    x.array("Int64", "offsets", {""}, n, [&](std::size_t i, int) { return I(static_cast<long long>(i) + 1); });
    x.array("UInt8", "types", {""}, n, [&](std::size_t, int) { return I(VTK_VERTEX); });
    x.close("Cells");
    x.s += "      <PointData Scalars=\"von_mises\">\n";
    x.array("Int32", "element", {""}, n, [&](std::size_t i, int) { return I(G[i].e); });
    x.array("Int32", "point", {""}, n, [&](std::size_t i, int) { return I(G[i].p); });
    x.array("Int32", "analysis_type", {""}, n, [&](std::size_t i, int) { return I(G[i].type); });
    // The components in the report's order; in axisymmetry X is the radius and Z the hoop direction.
    x.array("Float64", "strain", {"EPSX", "EPSY", "GXY", "EPSZ"}, n,
            [&](std::size_t i, int c) { return R(G[i].eps[c]); });
    x.array("Float64", "stress", {"SIGX", "SIGY", "TXY", "SIGZ"}, n,
            [&](std::size_t i, int c) { return R(G[i].sig[c]); });
    x.array("Float64", "von_mises", {""}, n, [&](std::size_t i, int) { return R(G[i].vm); });
    x.close("PointData");
    x.end();
    return x.s;
}

}  // namespace planefe::tools

// libFuzzer target: the bytes are a Gmsh mesh file, read by planefe-mesh's
// reader and, when it is a mesh, turned into a model with options made from
// its own physical groups (a material on every surface group; the curve
// groups held, pressed, pulled, loaded per length or on springs in turn; a
// force on every point group). A model that planefe-mesh writes must read
// back through the program's own reader without an error.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/read_model.hpp"
#include "io/errors.hpp"
#include "io/files.hpp"
#include "mesh_model.hpp"
#include "msh.hpp"

namespace {

using namespace planefe;
using namespace planefe::tools;

// The folder lives in a plain buffer: the clean-up at exit runs after the
// static strings are gone.
char g_dir[4096];

void remove_folder() {
    ::unlink((std::string(g_dir) + "/model.dat").c_str());
    ::rmdir(g_dir);
}

const std::string& model_path() {
    static const std::string path = [] {
        const char* t = std::getenv("TMPDIR");
        std::snprintf(g_dir, sizeof g_dir, "%s/planefe-fuzz-mesh.XXXXXX", t && *t ? t : "/tmp");
        if (!::mkdtemp(g_dir)) std::abort();
        std::atexit(remove_folder);
        return std::string(g_dir) + "/model.dat";
    }();
    return path;
}

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "fuzz_mesh: broken guarantee: %s\n", what.c_str());
    std::abort();
}

MeshOptions options_for(const Msh& msh, int type) {
    MeshOptions opt;
    opt.mesh = "mesh.msh";
    opt.title = "fuzzed mesh";
    int curve = 0;
    for (const MshGroup& g : msh.groups) {
        std::string name = g.name.empty() ? std::to_string(g.tag) : g.name;
        if (g.dim == 2) {
            MaterialOpt m;
            m.group = name;
            m.type = type;
            m.E = 1000.0;
            m.NU = 0.3;
            m.DENS = 1.0;
            m.THICK = 0.5;
            opt.materials.push_back(m);
        } else if (g.dim == 1) {
            static const GroupOpt::Kind kinds[] = {GroupOpt::FIX, GroupOpt::PRESSURE, GroupOpt::TRACTION,
                                                   GroupOpt::LINE_LOAD, GroupOpt::SPRING};
            opt.loads.push_back({kinds[curve++ % 5], name, true, true, 1.5, -2.0});
        } else if (g.dim == 0) {
            opt.loads.push_back({GroupOpt::FORCE, name, false, false, 3.0, 4.0});
        }
    }
    return opt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Msh msh;
    try {
        msh = parse_msh(text, "mesh.msh");
    } catch (const ToolError&) {
        return 0;
    }
    // The last byte picks the analysis type: plane stress, plane strain, axisymmetry.
    MeshOptions opt = options_for(msh, size > 0 ? 1 + data[size - 1] % 3 : 1);
    if (opt.materials.empty()) return 0;
    std::string model;
    try {
        model = mesh_to_model(msh, opt);
    } catch (const ToolError&) {
        return 0;
    }
    std::FILE* f = std::fopen(model_path().c_str(), "wb");
    if (!f || std::fwrite(model.data(), 1, model.size(), f) != model.size() || std::fclose(f) != 0) std::abort();

    static std::FILE* null = std::fopen("/dev/null", "w");
    Files S;
    S.con.out = null;
    S.err = null;
    std::string why;
    if (!S.input.open(model_path(), why)) std::abort();
    Model M;
    try {
        READ_MODEL(S, M);
    } catch (const IoError& e) {
        broken("the model written does not read back: F" + std::to_string(e.code) + " " + e.description);
    } catch (const OrderlyStop&) {
        broken("the model written holds an element type the program does not take");
    }
    return 0;
}

#include "plot.hpp"

#include "output_files.hpp"
#include "png.hpp"
#include "svg.hpp"

namespace planefe::tools {

void write_picture(const Analysis& A, const PlotOptions& opt, const std::string& path) {
    Scene S = make_scene(A, opt);
    bool png = opt.format.empty() ? path.size() >= 4 && path.compare(path.size() - 4, 4, ".png") == 0 : opt.format == "png";
    if (png)
        write_png(S, path);
    else
        write_file(path, svg_plot(S));
}

}  // namespace planefe::tools

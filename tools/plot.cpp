/*
 * Settles a picture's format from the option or the file name, builds the Scene and passes it to
 * the matching writer.
 */
#include "plot.hpp"

#include "output_files.hpp"
#include "platform/progress.hpp"
#include "png.hpp"
#include "svg.hpp"
#include "tool_error.hpp"

namespace planefe::tools {

std::string picture_format(const PlotOptions& opt, const std::string& path) {
    if (!opt.format.empty()) return opt.format;
    std::size_t dot = path.find_last_of('.');
    // A slash after the last dot means the dot belongs to a directory: "out.d/plot" has no ending.
    std::string end = dot == std::string::npos || path.find('/', dot) != std::string::npos ? "" : path.substr(dot + 1);
    // The cast matters because tolower is undefined for negative char values.
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (end == "png" || end == "svg" || end == "pdf") return end;
    throw ToolError(path + ": a picture's name ends in .png, .svg or .pdf (or --format says which)");
}

void write_picture(const Solution& R, const PlotOptions& opt, const std::string& path) {
    // Settled first, so a bad name fails before the scene is built.
    std::string format = picture_format(opt, path);
    Scene S = make_scene(R, opt);
    progress_step("drawing");
    if (format == "png")
        write_png(S, path);
    else if (format == "pdf")
        write_pdf(S, path);
    else
        write_file(path, svg_plot(S));
}

}  // namespace planefe::tools

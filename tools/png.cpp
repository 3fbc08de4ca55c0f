/*
 * Draws a Scene with cairo, as pixels or as a PDF page. Both writers first have field_layer paint
 * the coloured field into an image at twice the picture's size, then call the same draw, which
 * works in picture coordinates and sets lines, symbols and texts under, over and around that
 * image. The writers differ in the surface and the scaling they give to draw. The bytes go out
 * through to_file, inside the function passed to write_files. Colour, line width and font size are
 * state of the cairo context and stay set until changed.
 */
#include "png.hpp"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <cstdio>

#include "fem/element_kinds.hpp"
#include "output_files.hpp"
#include "tool_error.hpp"

namespace planefe::tools {
namespace {

void set_rgb(cairo_t* c, std::uint32_t rgb) {
    cairo_set_source_rgb(c, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
}

// Here y is the baseline of the text, not its top. The call leaves its own colour and font size
// set on the context, so a caller that goes on drawing lines must set its colour again.
void text_at(cairo_t* c, double x, double y, double size, const std::string& t, std::uint32_t rgb = 0x000000) {
    cairo_set_font_size(c, size);
    set_rgb(c, rgb);
    cairo_move_to(c, x, y);
    cairo_show_text(c, t.c_str());
}

// The curve of a quadratic edge from the current point (node a) to node b
// through node m: the parabola as the cubic Bezier curve that is the same
// curve (the quadratic one raised by a degree).
void quadratic_to(cairo_t* c, const Scene& S, int a, int m, int b, bool deformed) {
    double x0 = S.px(S.X(a, deformed)), y0 = S.py(S.Y(a, deformed));
    double x2 = S.px(S.X(b, deformed)), y2 = S.py(S.Y(b, deformed));
    double x1 = bezier_control(x0, S.px(S.X(m, deformed)), x2), y1 = bezier_control(y0, S.py(S.Y(m, deformed)), y2);
    // The cubic's inner control points lie two thirds of the way from each end to the quadratic's
    // control point: with x0 = 0, x1 = 3 and x2 = 6 they are at 2 and 4.
    cairo_curve_to(c, x0 + 2.0 / 3.0 * (x1 - x0), y0 + 2.0 / 3.0 * (y1 - y0), x2 + 2.0 / 3.0 * (x1 - x2),
                   y2 + 2.0 / 3.0 * (y1 - y2), x2, y2);
}

void edges_path(cairo_t* c, const Scene& S, bool deformed) {
    const Model& M = *S.R->M;
    if (!S.detailed) {
        for (const Side& s : S.outline) {
            cairo_move_to(c, S.px(S.X(s.a, deformed)), S.py(S.Y(s.a, deformed)));
            // Node numbers start at 1, so a mid of 0 marks a straight side.
            if (s.mid)
                quadratic_to(c, S, s.a, s.mid, s.b, deformed);
            else
                cairo_line_to(c, S.px(S.X(s.b, deformed)), S.py(S.Y(s.b, deformed)));
        }
        return;
    }
    for (int e = 1; e <= M.NELEMS; ++e) {
        int nc = M.nodes_of(e);
        if (kind_of(M, e).mid_side_nodes()) {
            int corners = kind_of(M, e).corners;
            cairo_move_to(c, S.px(S.X(M.CONNEC(1, e), deformed)), S.py(S.Y(M.CONNEC(1, e), deformed)));
            // Mid-side nodes follow the corners in CONNEC, and the modulo leads the last edge back
            // to the first corner: with 4 corners, k = 4 runs from node 4 through node 8 to node
            // 1.
            for (int k = 1; k <= corners; ++k)
                quadratic_to(c, S, M.CONNEC(k, e), M.CONNEC(corners + k, e), M.CONNEC(k % corners + 1, e), deformed);
            cairo_close_path(c);
            continue;
        }
        cairo_move_to(c, S.px(S.X(M.CONNEC(1, e), deformed)), S.py(S.Y(M.CONNEC(1, e), deformed)));
        for (int k = 2; k <= nc; ++k) cairo_line_to(c, S.px(S.X(M.CONNEC(k, e), deformed)), S.py(S.Y(M.CONNEC(k, e), deformed)));
        cairo_close_path(c);
    }
}

// The field painted at `zoom` times the picture's size on an image of its
// own, transparent where no element is; nullptr when it cannot be made.
cairo_surface_t* field_layer(const Scene& S, double zoom) {
    int w = static_cast<int>(std::ceil(S.width * zoom)), h = static_cast<int>(std::ceil(S.height * zoom));
    cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo reports a failed creation by the surface's status and not by a null pointer, and the
    // failed surface is still destroyed. On success the caller owns the layer.
    if (cairo_surface_status(layer) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(layer);
        return nullptr;
    }
    // The field on a layer of its own, transparent where no element is.
    const std::uint32_t none = 0x1000000;
    // The marker has bit 24 set, above the 24 bits of an RGB colour, so it cannot be mistaken for
    // black or any other colour.
    std::vector<std::uint32_t> field = raster_field(S, w, h, zoom, none);
    // Cairo wants a flush before its pixels are touched directly and a mark_dirty afterwards;
    // without them it may work from stale contents.
    cairo_surface_flush(layer);
    unsigned char* data = cairo_image_surface_get_data(layer);
    int stride = cairo_image_surface_get_stride(layer);
    for (int j = 0; j < h; ++j) {
        // Rows are found by the stride in bytes, which cairo chooses and which may exceed 4 * w.
        std::uint32_t* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(j) * stride);
        for (int i = 0; i < w; ++i) {
            std::uint32_t v = field[static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)];
            // ARGB32 holds colours multiplied by alpha. With alpha 255 the colour stays as it is,
            // and a fully transparent pixel is plain 0.
            row[i] = v == none ? 0u : 0xff000000u | v;
        }
    }
    cairo_surface_mark_dirty(layer);
    return layer;
}

// The picture in picture coordinates on `c`: the grey undeformed mesh, the
// field's layer, the deformed mesh, the symbols, texts, colour bar and scale bar.
void draw(cairo_t* c, const Scene& S, cairo_surface_t* layer, double zoom) {
    set_rgb(c, 0xffffff);
    cairo_paint(c);
    cairo_select_font_face(c, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
    // The undeformed mesh in grey, under the field as in the SVG.
    edges_path(c, S, false);
    set_rgb(c, 0xb0b0b0);
    cairo_set_line_width(c, 0.8);
    cairo_stroke(c);
    cairo_save(c);
    // Undoes the layer's enlargement: at zoom 2, an image 1600 pixels wide covers 800 picture
    // units. In the PNG the context is itself scaled by 2, so the layer falls pixel on pixel. The
    // save and restore keep this scale from the lines that follow.
    cairo_scale(c, 1.0 / zoom, 1.0 / zoom);
    cairo_set_source_surface(c, layer, 0, 0);
    cairo_paint(c);
    cairo_restore(c);
    edges_path(c, S, true);
    set_rgb(c, 0x303030);
    cairo_set_line_width(c, S.detailed ? 0.4 : 0.8);
    cairo_stroke(c);

    Symbols sym = symbols(S, S.detailed ? 1.0 : 8.0);
    set_rgb(c, 0x1a7f37);
    cairo_set_line_width(c, 1.0);
    for (int n : sym.hold_x) {
        // The tip of the triangle touches the deformed node and its base lies to the left; for a y
        // support below, the base lies under the node, as y grows downwards in the picture.
        double x = S.px(S.X(n, true)), y = S.py(S.Y(n, true));
        cairo_move_to(c, x, y);
        cairo_line_to(c, x - 7, y - 4);
        cairo_line_to(c, x - 7, y + 4);
        cairo_close_path(c);
        cairo_fill(c);
    }
    for (int n : sym.hold_y) {
        double x = S.px(S.X(n, true)), y = S.py(S.Y(n, true));
        cairo_move_to(c, x, y);
        cairo_line_to(c, x - 4, y + 7);
        cairo_line_to(c, x + 4, y + 7);
        cairo_close_path(c);
        cairo_fill(c);
    }
    for (int n : sym.spring) {
        // An arc is joined by a line to the current point if there is one, so a new sub-path is
        // begun first.
        cairo_new_sub_path(c);
        cairo_arc(c, S.px(S.X(n, true)), S.py(S.Y(n, true)), 3.5, 0, 2 * std::acos(-1.0));
        cairo_stroke(c);
    }
    set_rgb(c, 0xc000c0);
    cairo_set_line_width(c, 1.2);
    for (int n : sym.force) {
        double fx = S.R->fx(n), fy = S.R->fy(n), f = std::hypot(fx, fy);
        double x = S.px(S.X(n, true)), y = S.py(S.Y(n, true));
        // A force of S.fmax gets a shaft of 30 units, and dy changes sign because the picture's y
        // grows downwards. With fx = 3, fy = 4 and fmax = 10, f is 5, the length 15 and the shaft
        // ends at x + 9, y - 12. Dividing by f requires that nodes in sym.force carry a nonzero
        // force.
        double len = 30.0 * f / S.fmax, dx = fx / f, dy = -fy / f, tx = x + dx * len, ty = y + dy * len;
        cairo_move_to(c, x, y);
        cairo_line_to(c, tx, ty);
        cairo_stroke(c);
        // The head reaches 5 units past the shaft's end; (-dy, dx) is the perpendicular that gives
        // its base 3 units to either side.
        cairo_move_to(c, tx + dx * 5, ty + dy * 5);
        cairo_line_to(c, tx - dy * 3, ty + dx * 3);
        cairo_line_to(c, tx + dy * 3, ty - dx * 3);
        cairo_close_path(c);
        cairo_fill(c);
    }

    text_at(c, MARGIN, 28, 16, S.title);
    text_at(c, MARGIN, 50, 12, S.subtitle, 0x444444);
    double bx = MARGIN + S.plot_w + 50.0, by = TOP + 20.0, bh = 260.0;
    text_at(c, bx, by - 8, 13, S.field_label);
    if (S.uniform) {
        cairo_rectangle(c, bx, by, 22, 22);
        set_rgb(c, S.colour_of(S.vmin));
        cairo_fill_preserve(c);
        set_rgb(c, 0x303030);
        cairo_set_line_width(c, 0.6);
        cairo_stroke(c);
        text_at(c, bx + 30, by + 15, 11, "uniform " + short_num(S.vmax));
    } else {
        // The gradient runs from the bottom of the bar to its top, so offset 0, the low end of the
        // colour map, is at the bottom.
        cairo_pattern_t* g = cairo_pattern_create_linear(0, by + bh, 0, by);
        for (int i = 0; i <= 4; ++i) {
            std::uint32_t rgb = colour_map(i / 4.0);
            cairo_pattern_add_color_stop_rgb(g, i / 4.0, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0,
                                              (rgb & 255) / 255.0);
        }
        cairo_rectangle(c, bx, by, 22, bh);
        cairo_set_source(c, g);
        cairo_fill_preserve(c);
        // The context holds its own reference to the pattern, so this one can be given up before
        // the stroke.
        cairo_pattern_destroy(g);
        set_rgb(c, 0x303030);
        cairo_set_line_width(c, 0.6);
        cairo_stroke(c);
        for (const Tick& t : colour_bar(S, by, bh)) {
            cairo_move_to(c, bx + 22, t.y);
            cairo_line_to(c, bx + 27, t.y);
            // Set again for each tick, because text_at leaves the colour black.
            set_rgb(c, 0x303030);
            cairo_stroke(c);
            text_at(c, bx + 30, t.y + 4, 11, t.label);
        }
    }
    // The legend starts 28 units below whatever was drawn: at by + 50 under the uniform swatch, at
    // by + 288 under the full bar.
    double ly = by + (S.uniform ? 22.0 : bh) + 28.0;
    text_at(c, bx, ly, 11, "magnification " + short_num(S.scale));
    set_rgb(c, 0x1a7f37);
    cairo_move_to(c, bx + 7, ly + 18);
    cairo_line_to(c, bx, ly + 14);
    cairo_line_to(c, bx, ly + 22);
    cairo_close_path(c);
    cairo_fill(c);
    text_at(c, bx + 12, ly + 22, 11, "support");
    set_rgb(c, 0xc000c0);
    cairo_set_line_width(c, 1.2);
    cairo_move_to(c, bx, ly + 36);
    cairo_line_to(c, bx + 18, ly + 36);
    cairo_stroke(c);
    text_at(c, bx + 24, ly + 40, 11, "nodal force" + (S.force_unit.empty() ? "" : " [" + S.force_unit + "]"));
    // The scale bar under the plot.
    double L = scale_bar_length(S), sy = S.height - FOOT / 2.0;
    set_rgb(c, 0x000000);
    cairo_set_line_width(c, 1.5);
    cairo_move_to(c, MARGIN, sy - 4);
    cairo_line_to(c, MARGIN, sy);
    // L is a length of the model and S.k turns it into picture units: L = 5 at k = 20 gives a bar
    // of 100.
    cairo_line_to(c, MARGIN + L * S.k, sy);
    cairo_line_to(c, MARGIN + L * S.k, sy - 4);
    cairo_stroke(c);
    text_at(c, MARGIN + L * S.k + 8, sy + 4, 11, short_num(L) + (S.length_unit.empty() ? "" : " " + S.length_unit));
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Cairo's write callback, with the open FILE as its closure. A short write becomes an error
// status, which the writers below turn into a false result.
cairo_status_t to_file(void* f, const unsigned char* data, unsigned int n) {
    return std::fwrite(data, 1, n, static_cast<std::FILE*>(f)) == n ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

void write_png(const Scene& S, const std::string& path) {
    const double zoom = 2.0;
    int w = static_cast<int>(std::ceil(S.width * zoom)), h = static_cast<int>(std::ceil(S.height * zoom));
    Surface surf(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h), cairo_surface_destroy);
    Surface layer(field_layer(S, zoom), cairo_surface_destroy);
    // The two failures show differently: the surface by its status, the layer by a null pointer.
    // Both are tested before write_files is called.
    if (cairo_surface_status(surf.get()) != CAIRO_STATUS_SUCCESS || !layer)
        throw ToolError(path + ": the picture cannot be made (" + std::to_string(w) + " x " + std::to_string(h) + ")");
    cairo_t* c = cairo_create(surf.get());
    // Lets draw keep to picture coordinates while the surface has zoom times as many pixels each
    // way.
    cairo_scale(c, zoom, zoom);
    draw(c, S, layer.get(), zoom);
    cairo_destroy(c);
    write_files({path}, {[&](std::FILE* f) {
                    return cairo_surface_write_to_png_stream(surf.get(), to_file, f) == CAIRO_STATUS_SUCCESS;
                }});
}

void write_pdf(const Scene& S, const std::string& path) {
    // The field as an image of twice the picture's resolution, the rest as lines and text.
    const double zoom = 2.0;
    Surface layer(field_layer(S, zoom), cairo_surface_destroy);
    if (!layer) throw ToolError(path + ": the picture cannot be made");
    write_files({path}, {[&](std::FILE* f) {
                    // Created inside the writer because the surface streams to f as it is drawn.
                    // No scaling is needed, as one picture unit is one point.
                    Surface pdf(cairo_pdf_surface_create_for_stream(to_file, f, S.width, S.height), cairo_surface_destroy);
                    cairo_t* c = cairo_create(pdf.get());
                    draw(c, S, layer.get(), zoom);
                    cairo_destroy(c);
                    // Finishing sends the rest of the document through to_file while f is still
                    // open. The status is read after that, so that an error in these last writes
                    // counts too.
                    cairo_surface_finish(pdf.get());
                    return cairo_surface_status(pdf.get()) == CAIRO_STATUS_SUCCESS;
                }});
}

}  // namespace planefe::tools

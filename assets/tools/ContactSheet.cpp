// trihop-contact-sheet: every picture of the resource tree on one sheet,
// each with its path, on a checkerboard so transparency shows. Pictures that
// have a physics body get their outline drawn over them in magenta.
//
//   trihop-contact-sheet --resources DIR --out FILE.png [--only TEXT] [--cell N]
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "assets/tools/BodyFile.h"
#include "assets/tools/ImageFile.h"

namespace {

using namespace assetkit;

// `cell` is the side of the picture square in pixels, without label or padding. `only` is matched
// against the whole relative path, folders included.
struct Options {
    std::string resources, out, only;
    int cell = 230;
    int columns = 10;
};

// Keeps the manifest's order. An unset filter matches each picture, since an empty text is found
// at position 0. A manifest that cannot be opened gives an empty list, which run reports.
std::vector<std::string> pictures(const Options& o) {
    std::vector<std::string> list;
    std::ifstream in(o.resources + "/manifest.txt");
    for (std::string line; std::getline(in, line);) {
        const bool picture = line.ends_with(".png") || line.ends_with(".jpg");
        if (picture && line.find(o.only) != std::string::npos) list.push_back(line);
    }
    return list;
}

// Merges both files into one map; a name present in both keeps the body from the second. A file
// that fails to load is reported and skipped, so the sheet is still made without its outlines.
std::map<std::string, Body> bodies(const Options& o) {
    std::map<std::string, Body> all;
    for (const char* name : {"multiple.plist", "multiple2.plist"}) {
        std::string error;
        if (auto file = readBodyFile(o.resources + "/" + name, error))
            for (auto& [k, v] : file->bodies) all[k] = v;
        else
            std::fprintf(stderr, "contact-sheet: %s\n", error.c_str());
    }
    return all;
}

void checkerboard(cairo_t* cr, double x, double y, double w, double h) {
    const double s = 10;
    for (int j = 0; j * s < h; ++j)
        for (int i = 0; i * s < w; ++i) {
            // Squares at the right and bottom are trimmed to the area: a width of 235 ends with a
            // column 5 wide.
            cairo_rectangle(cr, x + i * s, y + j * s, std::min(s, w - i * s), std::min(s, h - j * s));
            const double g = (i + j) % 2 ? 0.80 : 0.92;
            cairo_set_source_rgb(cr, g, g, g);
            cairo_fill(cr);
        }
}

// Draws a body's outline over its picture (picture pixels, y up).
void outline(cairo_t* cr, const Body& body, double x, double y, double scale, int pictureHeight) {
    // Body points have y up from the picture's bottom, the sheet has y down. With a picture 100
    // high at scale 2, p.y = 30 lands 140 below the picture's top. The height is therefore the
    // unscaled one.
    auto map = [&](Point p) { return std::pair{x + p.x * scale, y + (pictureHeight - p.y) * scale}; };
    cairo_set_source_rgba(cr, 1, 0, 1, 0.9);
    cairo_set_line_width(cr, 1.5);
    for (const auto& f : body.fixtures) {
        for (const auto& poly : f.polygons) {
            for (size_t i = 0; i < poly.size(); ++i) {
                auto [px, py] = map(poly[i]);
                i == 0 ? cairo_move_to(cr, px, py) : cairo_line_to(cr, px, py);
            }
            cairo_close_path(cr);
            cairo_stroke(cr);
        }
        if (f.type == "CIRCLE") {
            auto [px, py] = map(f.position);
            // Starts the arc afresh, so no line joins it to an earlier point.
            cairo_new_sub_path(cr);
            cairo_arc(cr, px, py, f.radius * scale, 0, 2 * M_PI);
            cairo_stroke(cr);
        }
    }
}

// Tries font sizes from 12 down in half steps until the text fits with 4 to spare. The smallest
// size tried is 6.5, so a very long path may still stick out of its cell. `size` is already one
// step lower when the loop ends, but the extents belong to the font size last set, which is the
// one drawn. y is the text's baseline.
void label(cairo_t* cr, const std::string& text, double x, double y, double width) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    double size = 12;
    cairo_text_extents_t e;
    do {
        cairo_set_font_size(cr, size);
        cairo_text_extents(cr, text.c_str(), &e);
        size -= 0.5;
    } while (e.x_advance > width - 4 && size > 6);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
    cairo_move_to(cr, x + (width - e.x_advance) / 2, y);
    cairo_show_text(cr, text.c_str());
}

// Body names carry neither folder nor extension, so "a/b.png" has to become "b" before the lookup.
std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.substr(0, name.rfind('.'));
}

// The result is the process's exit code: 1 when there are no pictures or the PNG cannot be
// written.
int run(const Options& o) {
    const auto list = pictures(o);
    if (list.empty()) {
        std::fprintf(stderr, "contact-sheet: no pictures in %s/manifest.txt\n", o.resources.c_str());
        return 1;
    }
    const auto outlines = bodies(o);
    // A short list narrows the sheet instead of leaving empty columns. Rows round up: 23 pictures
    // in 10 columns take (23 + 9) / 10 = 3. With the default cell the sheet is then 10 * 238 + 8 =
    // 2388 wide and 3 * 260 + 8 = 788 high.
    const int cols = std::min<int>(o.columns, int(list.size()));
    const int rows = int((list.size() + cols - 1) / cols);
    const int labelHeight = 22, pad = 8;
    const int cw = o.cell + pad, ch = o.cell + labelHeight + pad;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cols * cw + pad, rows * ch + pad);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);

    for (size_t i = 0; i < list.size(); ++i) {
        const double x = pad + double(i % cols) * cw, y = pad + double(i / cols) * ch;
        checkerboard(cr, x, y, o.cell, o.cell);
        Image image = Image::load(o.resources + "/" + list[i]);
        if (image.valid()) {
            // Fits the longer side into the cell but enlarges at most twice: in a 230 cell a 50x50
            // picture is drawn at 100x100, and a 460x230 one at half size.
            const double scale =
                std::min({2.0, double(o.cell) / image.width(), double(o.cell) / image.height()});
            const double px = x + (o.cell - image.width() * scale) / 2,
                         py = y + (o.cell - image.height() * scale) / 2;
            // The scaling is undone before the outline and label are drawn, so their line width
            // and font size stay in sheet pixels.
            cairo_save(cr);
            cairo_translate(cr, px, py);
            cairo_scale(cr, scale, scale);
            cairo_set_source_surface(cr, image.surface(), 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            // Only pictures at the top of the tree get an outline. A picture in a folder may share
            // the base name at another size, as the dense set under hd/ does, and the body's
            // points would not fit it.
            if (auto b = outlines.find(baseName(list[i]));
                b != outlines.end() && list[i].find('/') == std::string::npos)
                outline(cr, b->second, px, py, scale, image.height());
            char size[32];
            std::snprintf(size, sizeof size, " %dx%d", image.width(), image.height());
            label(cr, list[i] + size, x, y + o.cell + 15, o.cell);
        } else {
            // An unreadable picture keeps its cell and is named there, so the gap shows on the
            // sheet.
            label(cr, list[i] + " (unreadable)", x, y + o.cell + 15, o.cell);
        }
    }
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(sheet, o.out.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(sheet);
    if (ok) std::printf("contact sheet: %zu pictures -> %s\n", list.size(), o.out.c_str());
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Arguments are read as pairs of option and value; a pair with an unknown option is skipped.
    // atoi gives 0 for text that is no number, so the lower limits turn that into a cell of 60 or
    // a single column.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--resources"))
            o.resources = argv[i + 1];
        else if (!std::strcmp(argv[i], "--out"))
            o.out = argv[i + 1];
        else if (!std::strcmp(argv[i], "--only"))
            o.only = argv[i + 1];
        else if (!std::strcmp(argv[i], "--cell"))
            o.cell = std::max(60, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--columns"))
            o.columns = std::max(1, std::atoi(argv[i + 1]));
    }
    if (o.resources.empty() || o.out.empty()) {
        std::fprintf(stderr,
                     "usage: trihop-contact-sheet --resources DIR --out FILE.png [--only TEXT] [--cell N]\n");
        return 2;
    }
    return run(o);
}

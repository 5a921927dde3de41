/* trihop-icon SIZE OUT.png: the menu icon (trihop.svg) drawn with Cairo at
 * SIZE x SIZE pixels, for the hicolor PNG sizes installed beside the SVG.
 * It draws the same shapes as trihop.svg, in its 128-unit frame: change both
 * together. */
#include <cairo.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

static void rgb(cairo_t* cr, unsigned hex) {
    cairo_set_source_rgb(cr, ((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0);
}

static void roundedSquare(cairo_t* cr, double x, double y, double side, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + side - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + side - r, y + side - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + side - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

int main(int argc, char** argv) {
    if (argc != 3 || atoi(argv[1]) < 8 || atoi(argv[1]) > 1024) {
        fprintf(stderr, "usage: trihop-icon SIZE OUT.png (SIZE 8 to 1024)\n");
        return 2;
    }
    const int size = atoi(argv[1]);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, size / 128.0, size / 128.0);

    roundedSquare(cr, 4, 4, 120, 24); /* the sky */
    rgb(cr, 0x2b7de9);
    cairo_fill(cr);
    cairo_rectangle(cr, 4, 96, 120, 28); /* the ground, then its edge */
    rgb(cr, 0x3bb273);
    cairo_fill(cr);
    cairo_rectangle(cr, 4, 96, 120, 4);
    rgb(cr, 0x2e8f5c);
    cairo_fill(cr);

    const double dash[] = {6, 6}; /* the jump's dotted path */
    cairo_move_to(cr, 34, 88);
    cairo_curve_to(cr, 42, 50, 64, 34, 84, 40);
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_stroke(cr);
    cairo_set_dash(cr, NULL, 0, 0);

    cairo_arc(cr, 90, 40, 16, 0, 2 * M_PI); /* the ball, its outline and its shine */
    rgb(cr, 0xffcc33);
    cairo_fill_preserve(cr);
    rgb(cr, 0xe09a12);
    cairo_stroke(cr);
    cairo_arc(cr, 95, 35, 4, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);

    cairo_move_to(cr, 20, 96); /* the block */
    cairo_rel_line_to(cr, 10, -18);
    cairo_rel_line_to(cr, 10, 18);
    cairo_close_path(cr);
    rgb(cr, 0xe8475a);
    cairo_fill(cr);

    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, argv[2]);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        fprintf(stderr, "trihop-icon: cannot write %s: %s\n", argv[2], cairo_status_to_string(status));
        return 1;
    }
    return 0;
}

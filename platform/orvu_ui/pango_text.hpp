#pragma once
// Pango set-up shared by measuring and drawing, so both see the same font, options and metrics.
// One family is pinned (DejaVu Sans) and hinting is off, so pictures and widths are stable.

#include <pango/pangocairo.h>

#include "platform/orvu_ui/scene.hpp"

namespace orvu_ui::pango_text {

inline constexpr const char* kFamily = "DejaVu Sans";

// Font options without hinting and with greyscale antialiasing.
void configure_context(PangoContext* context);
// A layout of the run's text (made valid UTF-8) in the pinned family at the run's pixel size.
PangoLayout* new_layout(PangoContext* context, const TextRun& run);
// Logical width and the number of lines of a laid-out run.
double layout_width(PangoLayout* layout);
int layout_lines(PangoLayout* layout);

// Draws runs onto one Cairo context, each with its top-left corner at the current origin. One
// Pango context and layout serve every run of a replay: making them anew for each run cost
// more than the drawing. Belongs to the thread that made it.
class RunPainter {
  public:
    explicit RunPainter(cairo_t* cr);
    ~RunPainter();
    RunPainter(const RunPainter&) = delete;
    RunPainter& operator=(const RunPainter&) = delete;
    void draw(const TextRun& run);

  private:
    cairo_t* cr_;
    PangoContext* context_;
    PangoLayout* layout_;
    PangoFontDescription* desc_;
};

} // namespace orvu_ui::pango_text

#pragma once
// The chart and comment cards floating over the grid's cell area, their button regions, and the
// accessibility nodes of every chart and comment thread of the active sheet.

#include <utility>
#include <vector>

#include "platform/orvu_ui/a11y.hpp"
#include "platform/orvu_ui/scene.hpp"
#include "platform/orvu_ui/text_render.hpp"
#include "platform/orvu_ui/tokens.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

// Up to three chart cards stacked at the top right, then the first comment thread's card at the
// top left; appends the cards' button regions to `annotation_hits`.
void paint_annotations(PlenkoApp &app, orvu_ui::Scene &scene, const orvu_ui::Affine &transform,
                       const orvu_ui::text_render::TextRenderer &renderer, const orvu_ui::Theme &theme);

// The top of the cell area (below the column letters) and the left edge of the scrollbar gutter.
struct AnnotationAnchor {
    double top = 0.0;
    double right = 0.0;
};
AnnotationAnchor annotation_anchor(const PlenkoApp &app);

orvu_ui::Point plot_point(const orvu_ui::Rect &plot, std::size_t index, double step, double minimum,
                          double range, double value);

// The numbers a chart plots: the evaluated numbers of its range, row by row, at most 48.
std::vector<double> chart_values(const PlenkoApp &app, const doc::SheetChart &chart);

void chart_annotations(const std::vector<doc::SheetChart> &charts,
                       std::vector<orvu_ui::a11y::AccessNode> &out);
void comment_annotations(const std::vector<doc::CommentThread> &comments,
                         std::vector<orvu_ui::a11y::AccessNode> &out);

} // namespace plenko::app

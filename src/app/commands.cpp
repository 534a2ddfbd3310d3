/*
 * Turns a settings chip or an annotation hit region into its effect on the workbook. A chip edits
 * a copy of the current document settings, sends all three settings as one SetDocSettings action,
 * then refreshes the view from the document and asks for a redraw.
 */
#include "src/app/commands.hpp"

#include "src/app/commits.hpp"
#include "src/app/refresh.hpp"

namespace plenko::app {

void activate_settings_chip(PlenkoApp &app, crdt::Document &doc, const SettingsChip &chip) {
    doc::DocSettings settings = app.view.doc_settings;
    // Group 0 is the currency, group 1 the date style, and any other group the time clock; a value
    // at or past the end of its list clears that setting.
    switch (chip.group) {
    case 0:
        settings.currency = chip.value < model::ALL_CURRENCIES.size()
                                ? std::optional(model::ALL_CURRENCIES[chip.value])
                                : std::nullopt;
        break;
    case 1:
        settings.date_format = chip.value < model::ALL_DATE_STYLES.size()
                                   ? std::optional(model::ALL_DATE_STYLES[chip.value])
                                   : std::nullopt;
        break;
    default:
        settings.time_format = chip.value < model::ALL_TIME_CLOCKS.size()
                                   ? std::optional(model::ALL_TIME_CLOCKS[chip.value])
                                   : std::nullopt;
        break;
    }
    send_action(app, doc,
                actions::SetDocSettings{settings.currency, settings.date_format, settings.time_format});
    refresh_from_document(app, doc);
    app.input.redraw = true;
}

bool run_annotation_hit(PlenkoApp &app, crdt::Document &doc, double x, double y) {
    // Regions are tried in list order, so where two overlap the first listed one wins; its command
    // is copied out before it runs.
    for (const AnnotationHit &hit : app.chrome.annotation_hits) {
        if (!hit.rect.contains(x, y)) continue;
        const AnnotationCommand command = hit.command;
        run_annotation_command(app, doc, command);
        return true;
    }
    return false;
}

} // namespace plenko::app

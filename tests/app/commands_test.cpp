// The settings chips and the annotation card buttons, as the routing hands presses to them.
#include <gtest/gtest.h>

#include "src/app/commands.hpp"
#include "src/doc/doc_settings.hpp"
#include "tests/app/command_fixture.hpp"

namespace plenko::app {
namespace {

using testing::SampleWorkbook;

TEST(SettingsChips, WriteTheirFieldAndKeepTheOthers) {
    SampleWorkbook wb;
    activate_settings_chip(wb.app, wb.doc(), SettingsChip{{}, 0, 1}); // EUR
    activate_settings_chip(wb.app, wb.doc(), SettingsChip{{}, 2, 1}); // 12-hour
    auto settings = doc::read_doc_settings(wb.doc());
    EXPECT_EQ(settings.currency, std::optional(model::Currency::EUR));
    EXPECT_EQ(settings.time_format, std::optional(model::TimeClock::H12));
    EXPECT_FALSE(settings.date_format);
    // Typed amounts now take the workbook's currency.
    EXPECT_EQ(wb.app.view.doc_settings, settings);
    // "Default" chips clear their field.
    activate_settings_chip(wb.app, wb.doc(), SettingsChip{{}, 0, 255});
    activate_settings_chip(wb.app, wb.doc(), SettingsChip{{}, 2, 2});
    settings = doc::read_doc_settings(wb.doc());
    EXPECT_FALSE(settings.currency);
    EXPECT_FALSE(settings.time_format);
}

TEST(AnnotationHits, TheFirstHitUnderThePointerRuns) {
    SampleWorkbook wb;
    wb.app.chrome.annotation_hits = {{{10, 10, 50, 30}, GoToAnchor{3, 4}},
                                     {{10, 10, 50, 30}, GoToAnchor{5, 6}}};
    EXPECT_FALSE(run_annotation_hit(wb.app, wb.doc(), 60, 20));
    EXPECT_TRUE(run_annotation_hit(wb.app, wb.doc(), 20, 20));
    EXPECT_EQ(wb.app.grid.cursor, (model::CellCoord{3, 4}));
}

} // namespace
} // namespace plenko::app

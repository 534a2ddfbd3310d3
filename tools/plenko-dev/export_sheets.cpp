// plenko-dev export-sheets IN.json OUT: evaluates sheets given as raw inputs and formats, and
// exports them as CSV (first sheet), XLSX or ODS by OUT's extension. IN.json:
// [{"name": "Data", "cells": [{"col": 0, "row": 0, "raw": "=1/3", "format": "percent"}, ...]}, ...]
#include <iostream>
#include <nlohmann/json.hpp>

#include "src/interchange/export_files.hpp"
#include "src/interchange/export_snapshot.hpp"
#include "src/model/number_format.hpp"
#include "tools/plenko-dev/command.hpp"

namespace {

// The exit codes match the export command: 2 for usage or extension errors, 1 for read, parse or
// export failures, and 0 on success.
int run(const plenko::dev::Args &args) {
    namespace ic = plenko::interchange;
    if (args.size() != 2) {
        std::cerr << "usage: plenko-dev export-sheets IN.json OUT\n";
        return 2;
    }
    auto format = ic::format_of_path(args[1]);
    if (!format) {
        std::cerr << "plenko-dev export-sheets: OUT must end in .csv, .xlsx or .ods\n";
        return 2;
    }
    std::string text;
    // read_file treats "-" as stdin, so IN can be piped in.
    if (!plenko::dev::read_file(args[0], text)) {
        std::cerr << "plenko-dev export-sheets: cannot read " << args[0] << "\n";
        return 1;
    }
    std::vector<ic::SheetGrid> grids;
    // Any JSON syntax error, missing key or wrongly typed value throws inside this block. It is
    // reported with exit 1 before any output file is written.
    try {
        for (const auto &sheet : nlohmann::json::parse(text)) {
            plenko::formula::CellMap raw;
            plenko::formula::FormatMap formats;
            for (const auto &c : sheet.at("cells")) {
                // at() throws when "col" or "row" is missing, so every cell entry must give both
                // coordinates.
                plenko::model::CellCoord at{c.at("col").get<std::uint32_t>(),
                                            c.at("row").get<std::uint32_t>()};
                // "raw" and "format" are each optional, so a cell can carry a format with no
                // input. A later entry with the same coordinates overwrites an earlier one.
                if (c.contains("raw")) raw[at] = c.at("raw").get<std::string>();
                if (c.contains("format"))
                    formats[at] = plenko::model::parse_format_spec_usd(c.at("format").get<std::string>());
            }
            // Each sheet is evaluated from its own maps only. Sheets keep the order of the JSON
            // array, which is why the first one is the one CSV gets.
            grids.push_back(ic::export_snapshot(sheet.at("name").get<std::string>(), raw, formats));
        }
    } catch (const std::exception &e) {
        std::cerr << "plenko-dev export-sheets: " << e.what() << "\n";
        return 1;
    }
    auto r = ic::export_grids(args[1], *format, grids);
    if (!r) {
        std::cerr << r.error() << "\n";
        return 1;
    }
    return 0;
}

const plenko::dev::Command cmd{
    "export-sheets", "export-sheets IN OUT sheets as JSON raw inputs and formats -> OUT (.csv/.xlsx/.ods)",
    run};

} // namespace

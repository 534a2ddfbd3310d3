#pragma once
// Sheet grids as JSON text, for the test harness and peer checks:
// [{"name": ..., "rows": R, "cols": C, "cells": [{"col", "row", "text", "formula"?, "number"?,
// "format"}...]}...], cells in row-major order, formats as spec texts.

#include <span>
#include <string>

#include "src/interchange/sheet_grid.hpp"

namespace plenko::interchange {

std::string grids_to_json(std::span<const SheetGrid> grids);

} // namespace plenko::interchange

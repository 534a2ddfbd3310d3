#pragma once
// The criteria of SUMIF and its kin: a criterion value decides, value by value, which cells
// count.
//
// A criterion that is not a text matches by equality (numerically when both sides have numbers,
// else by their texts, byte for byte). A text criterion may begin with one of "<=", ">=", "<>",
// "<", ">", "=" (after white space): with a number after it, the value's number is compared (an
// empty cell counts as 0, a value without a number never matches); with anything else, only "="
// (texts equal) and "<>" (texts differ) can match. A text without an operator matches by
// equality, so "" matches empty cells and empty texts. No wildcards, no case folding.

#include <cstdint>
#include <optional>
#include <string>

#include "src/formula/cell_value.hpp"

namespace plenko::formula {

bool matches_criterion(const CellValue &value, const CellValue &criterion);

// A criterion read once and then tried against many values.
class Criterion {
  public:
    explicit Criterion(CellValue criterion);
    bool matches(const CellValue &value) const;

  private:
    enum class Kind : std::uint8_t { Equal, Le, Ge, Ne, Lt, Gt, Eq, TextEqual, TextDiffers, Never };
    Kind kind_ = Kind::Equal;
    CellValue criterion_; // for Equal
    std::optional<double> criterion_number_;
    std::string criterion_text_; // for Equal and the text kinds
    double bound_ = 0;           // for the numeric comparisons
};

} // namespace plenko::formula

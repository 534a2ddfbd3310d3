// The evaluator computes referenced cells ahead of time and reruns formulas that meet a cell in
// progress; its values must equal those of the plain recursive definition visiting the cells in
// the same order. Random small sheets full of loops, conditional references and ranges check it
// against a direct recursive evaluator written here.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "src/formula/eval.hpp"
#include "src/formula/parser.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::formula {
namespace {

using model::CellCoord;

// The recursive definition for the subset of formulas the generator writes: numbers, references,
// the binary operators, IF, IFERROR and SUM over ranges.
class Recursive {
  public:
    explicit Recursive(const CellMap &cells) : cells_(cells) {}

    CellValue cell(CellCoord c) {
        if (auto it = cache_.find(c); it != cache_.end()) return it->second;
        if (in_progress_.count(c)) return CellError::Cycle;
        auto it = cells_.find(c);
        if (it == cells_.end() || it->second.empty()) return Empty{};
        CellValue v;
        if (it->second.front() == '=') {
            in_progress_.insert(c);
            auto tree = parse_formula(std::string_view(it->second).substr(1));
            v = tree ? expr(*tree) : CellValue(tree.error());
            in_progress_.erase(c);
        } else {
            v = literal_value(it->second);
        }
        cache_[c] = v;
        return v;
    }

  private:
    CellValue expr(const Expr &e) {
        if (auto *n = std::get_if<ExprNumber>(&e.node)) return n->value;
        if (auto *r = std::get_if<ExprRef>(&e.node)) return cell({r->col, r->row});
        if (auto *b = std::get_if<ExprBinary>(&e.node)) {
            CellValue l = expr(*b->lhs);
            CellValue r = expr(*b->rhs);
            return apply_binary(b->op, l, r);
        }
        const auto &call = std::get<ExprCall>(e.node);
        if (call.name == "IF") {
            CellValue c = expr(call.args[0]);
            if (auto *err = as_error(c)) return *err;
            return is_truthy(c) ? expr(call.args[1]) : expr(call.args[2]);
        }
        if (call.name == "IFERROR") {
            CellValue v = expr(call.args[0]);
            return as_error(v) ? expr(call.args[1]) : v;
        }
        double sum = 0; // SUM of one range, rows outer
        RangeBounds b = *ref_bounds(call.args[0]);
        for (std::uint32_t row = b.r1; row <= b.r2; ++row)
            for (std::uint32_t col = b.c1; col <= b.c2; ++col) {
                CellValue v = cell({col, row});
                if (auto *err = as_error(v)) return *err;
                if (auto *x = as_number(v)) sum += *x;
                if (auto *t = as_bool(v)) sum += *t ? 1 : 0;
            }
        return sum;
    }

    const CellMap &cells_;
    std::map<CellCoord, CellValue> cache_;
    std::set<CellCoord> in_progress_;
};

std::string random_ref(std::mt19937 &rng, int size) {
    std::uniform_int_distribution<int> d(0, size - 1);
    return model::format_a1(d(rng), d(rng));
}

std::string random_formula(std::mt19937 &rng, int size, int depth = 0) {
    std::uniform_int_distribution<int> kind(0, depth > 2 ? 1 : 6);
    switch (kind(rng)) {
    case 0:
        return std::to_string(rng() % 10);
    case 1:
        return random_ref(rng, size);
    case 2:
        return random_formula(rng, size, depth + 1) + "+" + random_formula(rng, size, depth + 1);
    case 3:
        return random_formula(rng, size, depth + 1) + ">" + std::to_string(rng() % 10);
    case 4:
        return "IF(" + random_formula(rng, size, depth + 1) + "," + random_formula(rng, size, depth + 1) +
               "," + random_formula(rng, size, depth + 1) + ")";
    case 5:
        return "IFERROR(" + random_formula(rng, size, depth + 1) + "," + std::to_string(rng() % 10) + ")";
    default:
        return "SUM(" + random_ref(rng, size) + ":" + random_ref(rng, size) + ")";
    }
}

TEST(EvalOrder, MatchesTheRecursiveDefinitionOnRandomSheets) {
    std::mt19937 rng(20240611);
    constexpr int SIZE = 4;
    for (int round = 0; round < 3000; ++round) {
        CellMap cells;
        for (int col = 0; col < SIZE; ++col)
            for (int row = 0; row < SIZE; ++row) {
                unsigned pick = rng() % 10;
                if (pick < 2) continue;
                cells[{static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(row)}] =
                    pick < 4 ? std::to_string(rng() % 10) : "=" + random_formula(rng, SIZE);
            }
        ValueMap got = evaluate_sheet(cells);
        std::string dump;
        for (const auto &[c, raw] : cells)
            dump += model::format_a1(c) + " " + raw + "\n";

        // The evaluator visits cells row by row; the reference does the same.
        Recursive reference(cells);
        std::vector<CellCoord> order;
        for (const auto &[c, raw] : cells)
            order.push_back(c);
        std::sort(order.begin(), order.end(),
                  [](CellCoord a, CellCoord b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
        for (CellCoord c : order) {
            CellValue want = reference.cell(c);
            ASSERT_EQ(value_to_text(got.at(c)), value_to_text(want))
                << "round " << round << " cell " << model::format_a1(c) << "\n"
                << dump;
        }
    }
}

} // namespace
} // namespace plenko::formula

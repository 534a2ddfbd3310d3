#include "src/formula/text_format_code.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/model/number.hpp"

using plenko::formula::text_format_code;

TEST(TextFormatCode, DateAndTimeCodes) {
    struct Case {
        double x;
        const char *code;
        const char *want;
    } cases[] = {
        {45658, "yyyy-mm-dd", "2025-01-01"},
        {45658.75, "hh:mm", "18:00"},
        {45658.75, "h am/pm", "6 PM"},
        {45658.0, "h:mm AM/PM", "12:00 AM"},
        {45658.5, "hh:mm am/pm", "12:00 PM"},
        {45658.63, "h:mm am/pm", "3:07 PM"},
        {45658, "DD MMM YYYY", "01 Jan 2025"}, // tokens found in the lower-cased code
        {45658, "YYYY T", "2025 t"},           // literal letters come out lower-cased
        {45658, "mmmm d, yy", "January 1, 25"},
        {45658, "mm/dd/yyyy", "01/01/2025"},
        {45697.5104166, "d mm:ss", "9 02:00"}, // no hour before "mm": month, then seconds
        {45697.51, "d mm:ss", "9 02:24"},
        {45697.5104166, "h:m:s", "12:15:s"}, // a single "s" is literal
        {45697.5104166, "hh mm", "12 15"},   // an hour sets minutes, and a space keeps it
        {45697.5104166, "dd mm", "09 02"},
        {45697.5104166, "hh:mm:ss", "12:15:00"}, // 44099.99 seconds round to 44100
        {45697.51, "mm:ss", "45698"},            // no date token: a number code
        {45658, "yyyyy", "2025y"},
        {45658, "yyy", "25y"},
        {0, "yyyy-mm-dd", "1899-12-30"},
        {-700000, "yyyy-mm-dd", "-017-06-18"},
        {60.75, "d mmm yyyy hh:mm", "28 Feb 1900 18:00"},
        {0.99999999, "hh:mm:ss", "00:00:00"},
        {std::nan(""), "yyyy hh", "1899 00"},
        {45658, "dddd", "Wednesday"},
        {45658, "ddd", "Wed"},
        {45658, "é-d", "é-1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text_format_code(c.x, c.code), c.want) << c.x << " " << c.code;
}

TEST(TextFormatCode, NumberCodes) {
    struct Case {
        double x;
        const char *code;
        const char *want;
    } cases[] = {
        {1234.5, "$#,##0.00", "$1,234.50"},
        {0.256, "0.0%", "25.6%"},
        {2.5, "0", "2"}, // an exact tie rounds to the even neighbour
        {3.5, "0", "4"},
        {3, "mm", "3"},
        {1234.5, "0,000.00", "1,234.50"},
        {-1234.567, "#,##0.0", "-1,234.6"},
        {-1234.567, "0.00", "-1234.57"},
        {1, "0.0", "1.0"},
        {0.5, "  $0", "  $0"},     // the spaces are shown; the tie rounds to even
        {1, "0.0#.00", "1.00.00"}, // the second "." is shown as written
        {12, "%%", "1200%"},
        {1.005, "0.00", "1.00"},
        {1e20, "0", "100000000000000000000"},
        {INFINITY, "0.00", "inf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text_format_code(c.x, c.code), c.want) << c.x << " " << c.code;
}

TEST(TextFormatCode, HugeDecimalCountsStayBounded) {
    std::string code = "0." + std::string(70000, '0');
    std::string got = text_format_code(0.1, code).value_or("");
    EXPECT_EQ(got.size(), 2u + 65535u);
    EXPECT_EQ(got.substr(0, 20), "0.100000000000000005");
    EXPECT_EQ(got.back(), '0');
    EXPECT_EQ(text_format_code(5e-324, "0." + std::string(1200, '#')).value_or("").substr(320, 8),
              "00000494");
}

// Every code below gives what Gnumeric 1.12.55 gives for =TEXT(x, code) in a workbook written by
// openpyxl and recalculated with `ssconvert --recalc` (exact ties are left out: TEXT rounds them
// to the even neighbour, spreadsheets away from zero).
TEST(TextFormatCode, AgreesWithASpreadsheetsTextFunction) {
    struct Case {
        double x;
        const char *code;
        const char *want;
    } cases[] = {
        {45658, "dddd", "Wednesday"},
        {45658, "ddd", "Wed"},
        {45658, "mmm", "Jan"},
        {45658, "mmmm", "January"},
        {45658, "ddd, mmm d yyyy", "Wed, Jan 1 2025"},
        {45658, "dddd d mmmm yyyy", "Wednesday 1 January 2025"},
        {45658.75, "h am/pm", "6 PM"},
        {45658, "yyyy-mm-dd", "2025-01-01"},
        {45658, "dd\\/mm\\/yyyy", "01/01/2025"},
        {45658, "yyyy \"year\"", "2025 year"},
        {7, "000", "007"},
        {7, "0000", "0007"},
        {-7, "000", "-007"},
        {7, "#", "7"},
        {1234567, "#,##0", "1,234,567"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {0.5, "#.##", ".5"},
        {5, "#.##", "5."},
        {0.5, "0.##", "0.5"},
        {0, "0.0#", "0.0"},
        {0.25, "?.??", " .25"},
        {12.5, "???.???", " 12.5  "},
        {1234.5, "$#,##0.00", "$1,234.50"},
        {-1234.5, "$#,##0.00", "-$1,234.50"},
        {-1234.567, "#,##0.0", "-1,234.6"},
        {-1234.567, "0.00", "-1234.57"},
        {-0.001, "0.00", "0.00"},
        {1, "0.0", "1.0"},
        {1.005, "0.00", "1.00"},
        {1234.5, "0,000.00", "1,234.50"},
        {-5, "0;(0)", "(5)"},
        {5, "0;(0)", "5"},
        {0, "0;(0)", "0"},
        {-5, "0;(0);\"zero\"", "(5)"},
        {0, "0;(0);\"zero\"", "zero"},
        {3, "0;-0;zero", "3"},
        {-3.26, "0.0;(0.0)", "(3.3)"},
        {1234.5, "#,##0.00;(#,##0.00)", "1,234.50"},
        {-1234.5, "#,##0.00;(#,##0.00)", "(1,234.50)"},
        {-42, "0;\"minus \"0", "minus 42"},
        {0.05, "0%;(0%)", "5%"},
        {0.256, "0.0%", "25.6%"},
        {0.256, "0%", "26%"},
        {5, "0 \\d\\a\\y\\s", "5 days"},
        {5, "\\$0", "$5"},
        {42, "\"n=\"0", "n=42"},
        {12345, "00-000", "12-345"},
        {123456789, "000-00-0000", "123-45-6789"},
        {1234567, "0,", "1235"},
        {1234567, "#,##0,", "1,235"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text_format_code(c.x, c.code), c.want) << c.x << " " << c.code;
}

namespace {

// One CSV record's fields (quotes doubled inside quoted fields), as Python's csv module writes them.
std::vector<std::string> csv_fields(const std::string &line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

} // namespace

// Exponent, fraction, General, @, elapsed-time and midnight-rounding codes against the texts
// Gnumeric computes for the same =TEXT formulas (tests/fixtures/values/make_fixtures.py says how the table
// was made and which cases it leaves out).
TEST(TextFormatCode, AgreesWithGnumericOnExponentFractionGeneralAndElapsedCodes) {
    std::ifstream in(std::string(PLENKO_SOURCE_DIR) + "/tests/fixtures/values/gnumeric_text_codes.csv");
    ASSERT_TRUE(in) << "the table of codes is missing";
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f = csv_fields(line);
        ASSERT_EQ(f.size(), 3u) << line;
        auto x = plenko::model::parse_decimal(f[0], false);
        ASSERT_TRUE(x) << line;
        EXPECT_EQ(text_format_code(*x, f[1]), f[2]) << f[0] << " " << f[1];
        ++rows;
    }
    EXPECT_GE(rows, 110);
}

// Where the table leaves Gnumeric out: exact ties, the closest fraction, and lower-case exponents.
TEST(TextFormatCode, TiesClosestFractionsAndLowerCaseExponents) {
    struct Case {
        double x;
        const char *code;
        const char *want;
    } cases[] = {
        {2.5, "#,##0", "3"}, // a code with "," rounds an exact tie up, as the grouped display does
        {2.5, "0", "2"},     // without one, to the even neighbour
        {-2.5, "#,##0", "-3"},
        {2.5, "0E+0", "2E+0"},
        {2.5, "#,##0E+0", "3E+0"},
        {1234567.5, "#,##0", "1,234,568"},
        {0.1, "# ?/?", "1/9"}, // closest with one denominator digit (Gnumeric stops at 0/1)
        {3.14159265358979,
         "# ??"
         "/??",
         "3 14/99"}, // "??" "/" apart: no trigraph
        {3.14159265358979, "?/??", "311/99"},
        {0.999, "# ?/?", "1    "},
        {12345, "0.00e+00", "1.23e+04"},
        {0.00012345, "0.00e-00", "1.23e-04"},
        {1.5, "E+0", "E+2"}, // no mantissa placeholder: not an exponent code
        {12345, "0.0E+", "1.2E+4"},
        {std::nan(""), "0.00E+00", "NaN"},
        {INFINITY, "# ?/?", "inf"},
        {1e9 + 0.5, "# ?/?", "1000000000 1/2"},
        {86400.5 / 86400, "[ss]", "86401"}, // half a second rounds up
        {-0.5, "[h]:mm;[h]\" later\"", "12 later"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text_format_code(c.x, c.code), c.want) << c.x << " " << c.code;
    // A number too large for a fraction shows its whole digits.
    EXPECT_EQ(text_format_code(1e300, "?/?"), plenko::model::fixed_decimals(1e300, 0) + "/1");
}

// An elapsed count is exact as far as 2^100 days (the whole days of a serial that large are an
// integer); past that, and for the infinities and NaN, there is no count to show.
TEST(TextFormatCode, HugeElapsedSpansAreExactOrNone) {
    EXPECT_EQ(text_format_code(1e20, "[h]:mm"), "2400000000000000000000:00");
    EXPECT_EQ(text_format_code(-1e20, "[ss]"), "-8640000000000000000000000");
    EXPECT_EQ(text_format_code(1e14, "[ss].000"), "8640000000000000000.000");
    EXPECT_EQ(text_format_code(std::ldexp(1.0, 100) - std::ldexp(1.0, 48), "[h]"),
              "30423614405477498880521435873280");
    for (double x : {std::ldexp(1.0, 100), 1e300, -1e300, double(INFINITY), std::nan("")})
        for (const char *code : {"[h]:mm", "[mm]:ss", "[ss].00", "yyyy [h]"})
            EXPECT_EQ(text_format_code(x, code), std::nullopt) << x << " " << code;
    // Without an elapsed token a huge serial still has a date and a time of day.
    EXPECT_EQ(text_format_code(1e300, "hh:mm"), "00:00");
    EXPECT_EQ(text_format_code(std::nan(""), "hh:mm"), "00:00");
}

// A serial is rounded as a whole before its date and time are taken, so the date of a time that
// rounds up to midnight is the next day's; a negative serial rounds its magnitude.
TEST(TextFormatCode, MidnightRollsTheDateOver) {
    struct Case {
        double x;
        const char *code;
        const char *want;
    } cases[] = {
        {45351.9999999, "yyyy-mm-dd hh:mm:ss", "2024-03-01 00:00:00"},
        {45351.9999999, "dd/mm hh:mm", "01/03 00:00"},
        {45351.9999999, "dddd d mmmm", "Friday 1 March"},
        {45657.9999999, "yyyy-mm-dd", "2025-01-01"}, // into the next year
        {45351.99999, "dd/mm hh:mm:ss.0", "29/02 23:59:59.1"},
        {45351.999999, "dd/mm hh:mm:ss.0", "29/02 23:59:59.9"},
        {45351.9999995, "dd/mm hh:mm:ss.0", "01/03 00:00:00.0"},
        {-0.25, "yyyy-mm-dd hh:mm", "1899-12-29 06:00"},
        {-0.99999999, "yyyy-mm-dd hh:mm:ss", "1899-12-29 00:00:00"},
        {-0.000000001, "yyyy-mm-dd hh:mm:ss", "1899-12-30 00:00:00"},
        {-0.0000001, "yyyy-mm-dd hh:mm:ss", "1899-12-30 00:00:00"},
        {-0.0000001, "yyyy-mm-dd hh:mm:ss.000", "1899-12-29 00:00:00.009"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text_format_code(c.x, c.code), c.want) << c.x << " " << c.code;
}

// A code computed by a formula can ask for any number of decimals; the text has them all (zeros
// past the double's exact expansion) up to 65,535, and never ends the program.
TEST(TextFormatCode, HundredsOfDecimals) {
    for (std::size_t n : {400u, 401u, 500u, 1000u, 1074u, 1099u, 1100u, 1101u, 5000u}) {
        std::string got = text_format_code(1.5, "0." + std::string(n, '0')).value_or("");
        EXPECT_EQ(got, "1.5" + std::string(n - 1, '0')) << n;
        EXPECT_EQ(text_format_code(-1.5, "#,##0." + std::string(n, '#')).value_or("").substr(0, 4), "-1.5")
            << n;
        EXPECT_EQ(text_format_code(1.5, "0." + std::string(n, '0') + "E+00").value_or("").size(), n + 6) << n;
    }
    EXPECT_EQ(text_format_code(0.1, "0." + std::string(600, '0')).value_or("").substr(0, 58),
              "0.10000000000000000555111512312578270211815834045410156250");
}

/*
 * Checks the six EQ lookup tables that turn a position index into display text. The tests compare
 * spot rows against calibrated values, require each entry to have its table's width and an allowed
 * digit shape, require values that never decrease, and require that only the gain centre reads as
 * plain zero. tables() binds each table to its name, width and allowed shapes, so one loop covers
 * all six. shapeOf reduces an entry to its format and numericValue to a comparable number.
 */
#include "EQLookupTables.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

using namespace TextValues;

namespace
{
// One table for the generic checks. texts is read at indices 0 to eqLookupSize-1, and width is the
// exact length each entry must have.
struct Table
{
    const char* name;
    const char* const* texts;
    std::size_t width;
    std::set<std::string> shapes; // allowed texts with every digit written as 9
};

// A function-local static, so the vector is built once on first use. The order matters:
// MatchTheCalibratedRows reads tables()[t] by the column order of its rows (dB, HP, Lo, M1, M2,
// Hi).
const std::vector<Table>& tables()
{
    static const std::vector<Table> all {
        { "EQ4dBLookup", EQ4dBLookup, 5, { "-99.9", " -9.9", "    9", " +9.9", "+99.9" } },
        { "EQ4HPFreqLookup", EQ4HPFreqLookup, 3, { " 99", "999" } },
        { "EQ4LoFreqLookup", EQ4LoFreqLookup, 5, { "   99", "  999" } },
        { "EQ4M1FreqLookup", EQ4M1FreqLookup, 5, { "  999", "9.99K" } },
        { "EQ4M2FreqLookup", EQ4M2FreqLookup, 5, { "9.99K" } },
        { "EQ4HiFreqLookup", EQ4HiFreqLookup, 5, { "9.99K", "99.9K" } },
    };
    return all;
}

// Works on a copy and maps only digits to '9', so sign, padding, decimal point and K survive: "
// +3.4" becomes " +9.9" and "10.2K" becomes "99.9K".
std::string shapeOf(std::string text)
{
    for (char& c : text)
        if (c >= '0' && c <= '9')
            c = '9';
    return text;
}

// dB or Hz: "1.05K" is 1050.
double numericValue(const std::string& text)
{
    // strtod skips leading spaces and stops at the first character it cannot use, so "  999" gives
    // 999 and "1.05K" gives 1.05 before the K is applied.
    const double number = std::strtod(text.c_str(), nullptr);
    // back() needs a non-empty text, which the width test expects of every entry.
    return text.back() == 'K' ? number * 1000.0 : number;
}
} // namespace

// Spot rows every 16 indices, plus both sides of the centre (127, 128) and the top index 255. Each
// is compared as an exact C string, padding included.
TEST(EQLookupTables, MatchTheCalibratedRows)
{
    // index, then dB, HP, Lo, M1, M2, Hi
    const std::vector<std::pair<int, std::array<const char*, 6>>> rows {
        { 0, { "-18.0", " 32", "   31", "  132", "1.35K", "3.20K" } },
        { 16, { "-15.4", " 36", "   35", "  187", "1.43K", "3.72K" } },
        { 32, { "-12.8", " 40", "   39", "  242", "1.52K", "4.24K" } },
        { 48, { "-10.2", " 47", "   46", "  289", "1.85K", "4.91K" } },
        { 64, { " -7.9", " 59", "   59", "  338", "2.22K", "5.56K" } },
        { 80, { " -6.0", " 75", "   75", "  390", "2.60K", "6.20K" } },
        { 96, { " -4.1", " 91", "   91", "  441", "2.98K", "6.97K" } },
        { 112, { " -2.0", "108", "  113", "  498", "3.42K", "7.78K" } },
        { 127, { "    0", "125", "  140", "  560", "3.90K", "8.60K" } },
        { 128, { " +0.1", "125", "  141", "  564", "3.93K", "8.65K" } },
        { 144, { " +1.7", "139", "  162", "  628", "4.35K", "9.39K" } },
        { 160, { " +3.4", "156", "  186", "  699", "4.82K", "10.2K" } },
        { 176, { " +5.6", "193", "  218", "  800", "5.48K", "11.3K" } },
        { 192, { " +7.8", "229", "  251", "  926", "6.31K", "12.5K" } },
        { 208, { "+10.0", "257", "  284", "1.05K", "7.09K", "13.8K" } },
        { 224, { "+12.2", "275", "  317", "1.16K", "7.75K", "15.0K" } },
        { 240, { "+15.0", "285", "  334", "1.31K", "8.66K", "16.8K" } },
        { 255, { "+18.0", "290", "  340", "1.47K", "9.64K", "18.8K" } },
    };
    // t walks the six columns in the same order as tables(), so column t of a row is checked
    // against tables()[t].texts[index].
    for (const auto& [index, texts] : rows)
        for (std::size_t t = 0; t < texts.size(); ++t)
            EXPECT_STREQ(tables()[t].texts[index], texts[t]) << tables()[t].name << "[" << index << "]";
}

// Length and shape together fix the layout. A gain entry " 3.4" fails on width, and "+3.45" fails
// because its shape "+9.99" is not listed.
TEST(EQLookupTables, EveryEntryHasTheTableWidthAndFormat)
{
    for (const Table& table : tables())
        for (int i = 0; i < eqLookupSize; ++i)
        {
            const std::string text = table.texts[i];
            EXPECT_EQ(text.size(), table.width) << table.name << "[" << i << "] \"" << text << "\"";
            // A std::set holds each shape once, so count is 1 exactly when the entry's shape is
            // listed and 0 otherwise.
            EXPECT_EQ(table.shapes.count(shapeOf(text)), 1u) << table.name << "[" << i << "] \"" << text << "\"";
        }
}

// Compares numbers rather than text, so "  999" followed by "1.05K" passes as 999 ≤ 1050. Equal
// neighbours are allowed.
TEST(EQLookupTables, EntriesNeverDecrease)
{
    for (const Table& table : tables())
        for (int i = 1; i < eqLookupSize; ++i)
            EXPECT_LE(numericValue(table.texts[i - 1]), numericValue(table.texts[i]))
                << table.name << "[" << i - 1 << "] \"" << table.texts[i - 1] << "\" > [" << i << "] \"" << table.texts[i] << "\"";
}

TEST(EQLookupTables, OnlyTheGainCentreShowsAPlainZero)
{
    // Index 128 already reads " +0.1", so the zero gain occupies the single slot 127, just below
    // the middle.
    for (int i = 0; i < eqLookupSize; ++i)
        EXPECT_EQ(numericValue(EQ4dBLookup[i]) == 0.0, i == 127) << i << " \"" << EQ4dBLookup[i] << "\"";
}

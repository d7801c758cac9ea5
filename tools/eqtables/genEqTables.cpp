// Generates includes/model/EQLookupTables.cpp: the display texts of the Tern EQ knobs.
//
// Rule. Each knob's scale is fixed by calibration points read off the console at
// every sixteenth knob step, at the centre (127, 128) and at the end (255). Between
// two calibration points the knob follows its taper:
//   - gain knobs are linear in dB;
//   - frequency knobs are linear in log-frequency (equal frequency ratio per step).
// The interpolated value is rounded to the resolution the text shows (0.1 dB; 1 Hz;
// 10 Hz in "x.xxK"; 100 Hz in "xx.xK") and written right-aligned in the table's width.
// The centre of the gain scale shows a plain "0". Rounding a rising curve cannot make
// it fall, so every table is non-decreasing; neighbouring entries may repeat.
//
// Usage: zcEqTablesGen <output.cpp>          write the tables
//        zcEqTablesGen --check <file.cpp>    exit 1 if <file.cpp> differs from what would be written
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr int tableSize = 256;

struct CalibrationPoint
{
    int index;
    double value; // dB or Hz
};

enum class Taper
{
    linear,
    logarithmic
};

using Formatter = std::string (*)(double value, int index);

struct TableRule
{
    const char* name;
    const char* comment;
    int width;
    Taper taper;
    Formatter format;
    std::vector<CalibrationPoint> points;
};

std::string printed(const char* format, long a, long b = 0)
{
    char text[32];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string gainText(double dB, int index)
{
    const long tenths = std::lround(dB * 10.0);
    if (index == 127 && tenths == 0)
        return "    0";
    const long magnitude = std::labs(tenths);
    return printed(tenths < 0 ? "-%ld.%ld" : "+%ld.%ld", magnitude / 10, magnitude % 10);
}

std::string wholeHz(double hz, int)
{
    return printed("%ld", std::lround(hz));
}

std::string kHzTwoDecimals(long tensOfHz)
{
    return printed("%ld.%02ldK", tensOfHz / 100, tensOfHz % 100);
}

// Whole Hz below 1 kHz, then kHz with two decimals.
std::string hzThenKHz(double hz, int index)
{
    if (std::lround(hz) < 1000)
        return wholeHz(hz, index);
    return kHzTwoDecimals(std::lround(hz / 10.0));
}

std::string kHz(double hz, int)
{
    return kHzTwoDecimals(std::lround(hz / 10.0));
}

// Two decimals below 10 kHz, one decimal from 10 kHz.
std::string kHzWide(double hz, int)
{
    const long tens = std::lround(hz / 10.0);
    if (tens < 1000)
        return kHzTwoDecimals(tens);
    const long hundreds = std::lround(hz / 100.0);
    return printed("%ld.%ldK", hundreds / 10, hundreds % 10);
}

// Calibration points: knob index → dB or Hz.
const std::vector<TableRule> rules {
    { "EQ4dBLookup", "gain in dB", 5, Taper::linear, gainText,
      { { 0, -18.0 }, { 16, -15.4 }, { 32, -12.8 }, { 48, -10.2 }, { 64, -7.9 }, { 80, -6.0 }, { 96, -4.1 },
        { 112, -2.0 }, { 127, 0.0 }, { 128, 0.1 }, { 144, 1.7 }, { 160, 3.4 }, { 176, 5.6 }, { 192, 7.8 },
        { 208, 10.0 }, { 224, 12.2 }, { 240, 15.0 }, { 255, 18.0 } } },
    { "EQ4HPFreqLookup", "high-pass frequency in Hz", 3, Taper::logarithmic, wholeHz,
      { { 0, 32 }, { 16, 36 }, { 32, 40 }, { 48, 47 }, { 64, 59 }, { 80, 75 }, { 96, 91 }, { 112, 108 },
        { 127, 125 }, { 128, 125 }, { 144, 139 }, { 160, 156 }, { 176, 193 }, { 192, 229 }, { 208, 257 },
        { 224, 275 }, { 240, 285 }, { 255, 290 } } },
    { "EQ4LoFreqLookup", "low band frequency in Hz", 5, Taper::logarithmic, wholeHz,
      { { 0, 31 }, { 16, 35 }, { 32, 39 }, { 48, 46 }, { 64, 59 }, { 80, 75 }, { 96, 91 }, { 112, 113 },
        { 127, 140 }, { 128, 141 }, { 144, 162 }, { 160, 186 }, { 176, 218 }, { 192, 251 }, { 208, 284 },
        { 224, 317 }, { 240, 334 }, { 255, 340 } } },
    { "EQ4M1FreqLookup", "mid 1 frequency: Hz, then kHz", 5, Taper::logarithmic, hzThenKHz,
      { { 0, 132 }, { 16, 187 }, { 32, 242 }, { 48, 289 }, { 64, 338 }, { 80, 390 }, { 96, 441 }, { 112, 498 },
        { 127, 560 }, { 128, 564 }, { 144, 628 }, { 160, 699 }, { 176, 800 }, { 192, 926 }, { 208, 1050 },
        { 224, 1160 }, { 240, 1310 }, { 255, 1470 } } },
    { "EQ4M2FreqLookup", "mid 2 frequency in kHz", 5, Taper::logarithmic, kHz,
      { { 0, 1350 }, { 16, 1430 }, { 32, 1520 }, { 48, 1850 }, { 64, 2220 }, { 80, 2600 }, { 96, 2980 },
        { 112, 3420 }, { 127, 3900 }, { 128, 3930 }, { 144, 4350 }, { 160, 4820 }, { 176, 5480 }, { 192, 6310 },
        { 208, 7090 }, { 224, 7750 }, { 240, 8660 }, { 255, 9640 } } },
    { "EQ4HiFreqLookup", "high band frequency in kHz", 5, Taper::logarithmic, kHzWide,
      { { 0, 3200 }, { 16, 3720 }, { 32, 4240 }, { 48, 4910 }, { 64, 5560 }, { 80, 6200 }, { 96, 6970 },
        { 112, 7780 }, { 127, 8600 }, { 128, 8650 }, { 144, 9390 }, { 160, 10200 }, { 176, 11300 },
        { 192, 12500 }, { 208, 13800 }, { 224, 15000 }, { 240, 16800 }, { 255, 18800 } } },
};

double interpolate(const CalibrationPoint& from, const CalibrationPoint& to, int index, Taper taper)
{
    if (index == from.index)
        return from.value;
    const double t = static_cast<double>(index - from.index) / static_cast<double>(to.index - from.index);
    if (taper == Taper::linear)
        return from.value + (to.value - from.value) * t;
    return from.value * std::pow(to.value / from.value, t);
}

std::string rightAligned(const std::string& text, int width)
{
    if (static_cast<int>(text.size()) > width)
        throw std::runtime_error("text wider than its table: " + text);
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

std::vector<std::string> buildTable(const TableRule& rule)
{
    std::vector<std::string> texts;
    std::size_t segment = 0;
    for (int index = 0; index < tableSize; ++index)
    {
        while (segment + 2 < rule.points.size() && index >= rule.points[segment + 1].index)
            ++segment;
        const double value = index == tableSize - 1
                                 ? rule.points.back().value
                                 : interpolate(rule.points[segment], rule.points[segment + 1], index, rule.taper);
        texts.push_back(rightAligned(rule.format(value, index), rule.width));
    }
    return texts;
}

std::string generate()
{
    std::ostringstream out;
    out << "// Generated by tools/eqtables/genEqTables.cpp (build target zcEqTables): do not edit by hand.\n"
           "#include \"EQLookupTables.h\"\n\n"
           "namespace TextValues\n{\n";
    for (const TableRule& rule : rules)
    {
        out << "// " << rule.comment << "\n";
        out << "const char* const " << rule.name << "[eqLookupSize] {\n";
        const std::vector<std::string> texts = buildTable(rule);
        for (int index = 0; index < tableSize; ++index)
        {
            out << (index % 8 == 0 ? "    " : " ") << '"' << texts[static_cast<std::size_t>(index)] << "\",";
            if (index % 8 == 7)
                out << " // " << index - 7 << "\n";
        }
        out << "};\n\n";
    }
    out << "} // namespace TextValues\n";
    return out.str();
}
} // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check)
    {
        std::cerr << "usage: " << argv[0] << " <output.cpp> | --check <file.cpp>\n";
        return 2;
    }
    try
    {
        const std::string text = generate();
        const std::string path = argv[argc - 1];
        if (check)
        {
            std::ifstream in(path);
            std::stringstream existing;
            existing << in.rdbuf();
            if (existing.str() == text)
                return 0;
            std::cerr << path << " differs from the generated tables; rebuild target zcEqTables\n";
            return 1;
        }
        std::ofstream out(path);
        out << text;
        return out ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
}

// Number texts and parsing as the program writes and reads them, and small numeric helpers.
#pragma once

#include <cstdint>
#include <string>

namespace kernel {

double ArcSin(double x);
double ArcTan2(double y, double x);
std::string FormatReal(double value, double spec);
// The most decimals a double's exact value has (the smallest denormal's).
constexpr int kMaxFixedDecimals = 1074;
// `decimals` decimals (0 to kMaxFixedDecimals, else std::out_of_range), "." as the point and
// no point without decimals, the last rounded half away from zero on the exact binary value;
// NaN and infinities as stars as wide as the text of 0.
std::string FormatFixed(double value, int decimals);
// The texts of printf's %.*f (ties to even on the exact value), %.*e and %.*g as the C locale
// writes them, whatever locale is set; decimals and significant digits beyond 1075 are 1075.
std::string FormatFixedEven(double value, int decimals);
std::string FormatScientific(double value, int decimals);
std::string FormatGeneral(double value, int significant);
// The shortest text that reads back as v, fixed or scientific, whichever is shorter.
std::string ShortestReal(double v);
void ParseReal(const std::string& text, double& value, std::int32_t& errorPos);
// The same, but a number too large for a double reads as an infinity of its sign (errorPos 0),
// so that the caller refuses it by its own bounds rather than as no number at all.
void ParseRealOrInfinity(const std::string& text, double& value, std::int32_t& errorPos);
bool FileExists(const std::string& name);

// Nearest integer, halves to even.
double RoundHalfEven(double v);

}  // namespace kernel

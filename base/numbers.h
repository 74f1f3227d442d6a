// Number texts and parsing as the program writes and reads them, and small numeric helpers.
#pragma once

#include <cstdint>
#include <string>

namespace kernel {

double ArcSin(double x);
double ArcTan2(double y, double x);
std::string FormatReal(double value, double spec);
// `decimals` decimals, "." as the point, the last rounded half away from zero.
std::string FormatFixed(double value, int decimals);
// The shortest text that reads back as v, fixed or scientific, whichever is shorter.
std::string ShortestReal(double v);
void ParseReal(const std::string& text, double& value, std::int32_t& errorPos);
bool FileExists(const std::string& name);

// Nearest integer, halves to even.
double RoundHalfEven(double v);

}  // namespace kernel

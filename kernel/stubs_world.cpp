// Placeholder until the module is written.
#include "kernel/world.h"
namespace kernel {
WorldState worldState;
void SetViewport(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void SetWorldWindow(double, double, double, double) {}
std::int32_t WorldToScreenX(double) { return 0; }
std::int32_t WorldToScreenY(double) { return 0; }
double ScreenToWorldX(std::int32_t) { return 0; }
double ArcSin(double) { return 0; }
double ArcTan2(double, double) { return 0; }
std::string FormatReal(double, double) { return {}; }
// Both outputs are written whatever the text holds: v becomes 0 and e becomes 1.
void ParseReal(const std::string&, double& v, std::int32_t& e) { v = 0; e = 1; }
// Answers false for every name, so ShowTextFile returns at its first line and leaves screen and
// text state alone.
bool FileExists(const std::string&) { return false; }
double RoundHalfEven(double v) { return v; }
}  // namespace kernel

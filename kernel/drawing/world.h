// World coordinates onto one viewport, and the small numeric helpers.
#pragma once

#include <cstdint>
#include <string>

namespace kernel {

struct WorldState {
  std::int32_t ViewLeft = 0, ViewRight = 0, ViewTop = 0, ViewBottom = 0;
  double WorldXMin = 0, WorldXMax = 0, WorldYMin = 0, WorldYMax = 0;
  double ScaleX = 0, ScaleY = 0;
};

extern WorldState worldState;

void SetViewport(std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom);
void SetWorldWindow(double xMin, double xMax, double yMin, double yMax);
std::int32_t WorldToScreenX(double x);
std::int32_t WorldToScreenY(double y);
double ScreenToWorldX(std::int32_t px);

double ArcSin(double x);
double ArcTan2(double y, double x);
std::string FormatReal(double value, double spec);
// The shortest text that reads back as v, fixed or scientific, whichever is shorter.
std::string ShortestReal(double v);
void ParseReal(const std::string& text, double& value, std::int32_t& errorPos);
bool FileExists(const std::string& name);

// Nearest integer, halves to even.
double RoundHalfEven(double v);

}  // namespace kernel

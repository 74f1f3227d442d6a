// World coordinates onto one viewport of a surface.
#pragma once

#include <cstdint>

#include "kernel/drawing/surface.h"

namespace kernel {

void SetViewport(Surface& s, std::int32_t left, std::int32_t right, std::int32_t top,
                 std::int32_t bottom);
void SetWorldWindow(Surface& s, double xMin, double xMax, double yMin, double yMax);
std::int32_t WorldToScreenX(const Surface& s, double x);
std::int32_t WorldToScreenY(const Surface& s, double y);
double ScreenToWorldX(const Surface& s, std::int32_t px);

}  // namespace kernel

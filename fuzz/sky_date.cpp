// Any text as the date of --sky: refused, or a real Gregorian date that reads back as written,
// and the sky from it gives events with finite numbers in the order of the run.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "simulation/physics/sky.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sim::sky;
  const std::string text(reinterpret_cast<const char*>(data), size);
  double jd = 0;
  if (!ParseSkyDate(text, jd)) return 0;
  if (!std::isfinite(jd)) __builtin_trap();
  const std::string back = IsoText(CivilFromJulianDay(jd));
  if (back.compare(0, text.size() == 10 ? 10 : 16, text) != 0) __builtin_trap();
  const double t = TTFromUT(jd);
  double last = -1;
  for (const sim::IoEvent& e : FindSkyEvents(kLightSpeed, t, t + 2, t)) {
    if (!std::isfinite(e.tObserved) || !std::isfinite(e.distance) || !(e.delay > 0)) __builtin_trap();
    if (e.tObserved < last || e.tObserved < 0 || e.tObserved >= 2) __builtin_trap();
    last = e.tObserved;
  }
  return 0;
}

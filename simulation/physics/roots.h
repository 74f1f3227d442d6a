// The one root finder of the model's searches.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <utility>

namespace sim {

// A value and, where the function knows it, its slope.
using ValueAndSlope = std::pair<double, double>;

// A root of f in [a, b], where fa = f(a) and fb = f(b) differ in sign, to within `tolerance`
// (plus a few ulps of the root itself). A function that returns ValueAndSlope is followed by
// Newton steps; one that returns only its value by secant steps through the bracket, halving
// the value kept at an end that stays twice (Illinois), so neither end can stall. A step that
// would leave the bracket is a bisection instead, so the bracket always shrinks.
template <class F>
double FindRoot(F f, double a, double b, double fa, double fb, double tolerance) {
  if (fa == 0) return a;
  if (fb == 0) return b;
  const bool aNegative = fa < 0;
  auto secant = [&] { return a - fa * (b - a) / (fb - fa); };
  int kept = 0;  // the end kept by the last step: -1 a, 1 b
  double t = secant();
  for (int iter = 0; iter < 200; ++iter) {
    if (!(t > a && t < b)) t = (a + b) / 2;
    double v = 0, next = 0;
    if constexpr (std::same_as<decltype(f(t)), ValueAndSlope>) {
      const auto [value, slope] = f(t);
      v = value;
      if (v == 0) return t;
      if ((v < 0) == aNegative) a = t; else b = t;
      next = t - v / slope;
    } else {
      v = f(t);
      if (v == 0) return t;
      if ((v < 0) == aNegative) {
        a = t;
        fa = v;
        if (kept == 1) fb /= 2;
        kept = 1;
      } else {
        b = t;
        fb = v;
        if (kept == -1) fa /= 2;
        kept = -1;
      }
      next = secant();
    }
    if (!(next > a && next < b)) next = (a + b) / 2;
    const double tol = 2 * std::numeric_limits<double>::epsilon() * std::fabs(t) + tolerance / 2;
    if (std::fabs(next - t) <= tol || b - a <= 2 * tol) return next;
    t = next;
  }
  return t;
}

}  // namespace sim

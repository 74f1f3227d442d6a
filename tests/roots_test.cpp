// The root finder every search uses: with a slope (Newton) and without (secant, Illinois).
#include "simulation/physics/roots.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

namespace sim {
namespace {

struct Case {
  const char* name;
  std::function<double(double)> f, slope;
  double a, b, root;
};

// Each function once with its slope and once without; both must land on the root, however the
// function bends (a steep end that keeps plain regula falsi at the other end for hundreds of
// steps, a Newton step that leaves the bracket, a root at an end of the bracket).
TEST(FindRootTest, FindsTheRootWithAndWithoutTheSlope) {
  const double kTolerance = 1e-11;
  const Case cases[] = {
      {"line", [](double x) { return 2 * x - 1; }, [](double) { return 2.0; }, -3, 4, 0.5},
      {"cosine", [](double x) { return std::cos(x); }, [](double x) { return -std::sin(x); }, 0, 3,
       std::acos(0.0)},
      {"flat start", [](double x) { return std::pow(x, 10) - 0.5; },
       [](double x) { return 10 * std::pow(x, 9); }, 0, 1, std::pow(0.5, 0.1)},
      {"steep end", [](double x) { return std::exp(10 * x) - std::exp(5.0); },
       [](double x) { return 10 * std::exp(10 * x); }, 0, 1, 0.5},
      {"Newton overshoots", [](double x) { return std::atan(x - 0.3); },
       [](double x) { return 1 / (1 + (x - 0.3) * (x - 0.3)); }, -20, 30, 0.3},
      {"root at the start", [](double x) { return x - 2; }, [](double) { return 1.0; }, 2, 9, 2},
      {"root at the end", [](double x) { return 5 - x; }, [](double) { return -1.0; }, 1, 5, 5},
      {"large times", [](double x) { return std::sin(x - 1e6); },
       [](double x) { return std::cos(x - 1e6); }, 1e6 - 1, 1e6 + 1.5, 1e6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double fa = c.f(c.a), fb = c.f(c.b);
    int calls = 0;
    const double plain = FindRoot([&](double x) { ++calls; return c.f(x); }, c.a, c.b, fa, fb,
                                  kTolerance);
    EXPECT_NEAR(plain, c.root, 1e-10);
    EXPECT_LE(calls, 60) << "the bracket must not stall";
    calls = 0;
    const double newton = FindRoot(
        [&](double x) { ++calls; return ValueAndSlope(c.f(x), c.slope(x)); }, c.a, c.b, fa, fb,
        kTolerance);
    EXPECT_NEAR(newton, c.root, 1e-10);
    EXPECT_LE(calls, 30);
    // The same bracket taken from the other side gives the same root.
    EXPECT_NEAR(FindRoot([&](double x) { return -c.f(x); }, c.a, c.b, -fa, -fb, kTolerance), c.root,
                1e-10);
  }
}

TEST(FindRootTest, StaysInsideTheBracket) {
  // A slope of the wrong sign would send Newton out of the bracket: bisection instead.
  const double r = FindRoot([](double x) { return ValueAndSlope(x - 0.25, -1.0); }, 0, 1, -0.25,
                            0.75, 1e-11);
  EXPECT_NEAR(r, 0.25, 1e-10);
  // A jump: the root is the jump's place, to the tolerance.
  const double jump = FindRoot([](double x) { return x < 0.7 ? -1.0 : 1.0; }, 0, 1, -1, 1, 1e-11);
  EXPECT_NEAR(jump, 0.7, 1e-10);
}

}  // namespace
}  // namespace sim

// A student's marks matched to eclipses, and the fit through them.
#include "simulation/physics/marks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "simulation/physics/sky.h"

namespace sim {

namespace {

// The nearest eclipse of the mark's kind among `events`, within `window` days of it.
std::optional<IoEvent> Nearest(const std::vector<IoEvent>& events, const Mark& mark, double window) {
  std::optional<IoEvent> best;
  for (const IoEvent& e : events) {
    if (e.kind != mark.kind || e.moon != kIo) continue;
    const double gap = std::fabs(e.tObserved - mark.tMarked);
    // The window's edge still counts, and the strict comparison keeps the earlier entry of the
    // list when two eclipses are equally near.
    if (gap <= window && (!best || gap < std::fabs(best->tObserved - mark.tMarked))) best = e;
  }
  return best;
}

constexpr int kMaxColumns = 4;
using Matrix = std::array<std::array<long double, kMaxColumns>, kMaxColumns>;

// Inverts the p x p matrix a in place (Gauss-Jordan with pivoting); false when it is singular.
bool Invert(Matrix& a, int p) {
  Matrix inv{};
  for (int i = 0; i < p; ++i) inv[i][i] = 1;
  long double largest = 0;
  for (int i = 0; i < p; ++i) largest = std::max(largest, std::fabs(a[i][i]));
  for (int col = 0; col < p; ++col) {
    int pivot = col;
    for (int r = col + 1; r < p; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // The pivot is judged against the largest diagonal entry of the matrix as given, so a common
    // scale does not matter. Negated, the test also refuses a NaN pivot. A refusal leaves `a`
    // partly reduced.
    if (!(std::fabs(a[pivot][col]) > 1e-12L * largest)) return false;
    std::swap(a[pivot], a[col]);
    std::swap(inv[pivot], inv[col]);
    const long double d = a[col][col];
    for (int c = 0; c < p; ++c) {
      a[col][c] /= d;
      inv[col][c] /= d;
    }
    for (int r = 0; r < p; ++r) {
      if (r == col) continue;
      const long double f = a[r][col];
      for (int c = 0; c < p; ++c) {
        a[r][c] -= f * a[col][c];
        inv[r][c] -= f * inv[col][c];
      }
    }
  }
  a = inv;
  return true;
}

}  // namespace

std::optional<IoEvent> MatchMark(const Orbits& orbits, double lightSpeed, const Mark& mark) {
  // The shadow turns with Jupiter, so eclipses repeat at the difference of the two rates. A period
  // of 1.77 days gives a window of 0.177 days, a little over four hours either way.
  const double omega = orbits.Moons[kIo].Omega - orbits.OmegaJupiter;
  if (!(omega > 0) || !std::isfinite(mark.tMarked)) return std::nullopt;
  const double window = kMarkWindow * 2 * std::numbers::pi / omega;
  if (!SearchesSpan(orbits, lightSpeed, mark.tMarked - window, mark.tMarked + window))
    return std::nullopt;
  return Nearest(FindEvents(orbits, lightSpeed, mark.tMarked - window, mark.tMarked + window),
                 mark, window);
}

std::optional<IoEvent> MatchSkyMark(double c, double skyEpoch, const Mark& mark) {
  if (!std::isfinite(mark.tMarked)) return std::nullopt;
  const double window = kMarkWindow * kSkyIoPeriod;
  // The search runs in Julian days, but FindSkyEvents takes skyEpoch off the times it returns, so
  // Nearest can compare them with tMarked as it stands.
  const double from = skyEpoch + mark.tMarked - window, to = skyEpoch + mark.tMarked + window;
  if (!sky::SkySearchesSpan(c, from, to)) return std::nullopt;
  return Nearest(sky::FindSkyEvents(c, from, to, skyEpoch), mark, window);
}

MarksFit FitMarks(const std::vector<MatchedMark>& marks, bool sky, double c) {
  MarksFit fit;
  std::vector<const MatchedMark*> used;
  bool kinds[2] = {false, false};
  for (const MatchedMark& m : marks) {
    if (!m.event) continue;
    used.push_back(&m);
    kinds[m.mark.kind == EventKind::EclipseStart ? 0 : 1] = true;
  }
  fit.used = static_cast<int>(used.size());
  // Columns: one offset per kind seen, the revolution (model only), the distance.
  const int kindCount = std::max(1, int{kinds[0]} + int{kinds[1]});
  // With both kinds the model has 2 + 1 + 1 = 4 unknowns and asks for five marks; the sky with one
  // kind has 2 and asks for three. A first mark of the other kind adds an unknown, so `needed` may
  // not fall after it.
  const int p = kindCount + (sky ? 0 : 1) + 1;
  // One more mark than unknowns, so that the scatter gives the error.
  if (fit.used < p + 1) {
    fit.needed = p + 1 - fit.used;
    return fit;
  }
  // With ends alone their offset moves to column 0; an empty column would make the matrix
  // singular.
  int kindColumn[2] = {0, kinds[0] ? 1 : 0};
  const int nColumn = kindCount, dColumn = p - 1;
  // Revolutions, and in the model times, are counted from the first used mark, which keeps the
  // sums small and the inversion accurate.
  const std::int64_t firstN = used.front()->event->n;
  const double firstT = used.front()->mark.tMarked;
  auto row = [&](const MatchedMark& m, std::array<long double, kMaxColumns>& x, long double& y) {
    x.fill(0);
    const IoEvent& e = *m.event;
    x[kindColumn[m.mark.kind == EventKind::EclipseStart ? 0 : 1]] = 1;
    if (!sky) x[nColumn] = static_cast<long double>(e.n - firstN);
    x[dColumn] = e.distance;
    // In the sky the theory gives the moment of emission, so only the delay is left to fit,
    // without a revolution column.
    y = sky ? m.mark.tMarked - e.tEmitted : m.mark.tMarked - firstT;
  };
  Matrix xtx{};
  std::array<long double, kMaxColumns> xty{}, x{};
  long double y = 0;
  for (const MatchedMark* m : used) {
    row(*m, x, y);
    for (int i = 0; i < p; ++i) {
      xty[i] += x[i] * y;
      for (int j = 0; j < p; ++j) xtx[i][j] += x[i] * x[j];
    }
  }
  Matrix inverse = xtx;
  if (!Invert(inverse, p)) {
    fit.needed = 1;  // all at one distance or in one revolution: a mark elsewhere is needed
    return fit;
  }
  std::array<long double, kMaxColumns> beta{};
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < p; ++j) beta[i] += inverse[i][j] * xty[j];
  long double rss = 0;
  for (const MatchedMark* m : used) {
    row(*m, x, y);
    long double fitted = 0;
    for (int i = 0; i < p; ++i) fitted += beta[i] * x[i];
    rss += (y - fitted) * (y - fitted);
  }
  // The check on fit.used above leaves at least one degree of freedom, so the divisor is never
  // zero.
  const long double variance = rss / (fit.used - p);
  fit.k = static_cast<double>(beta[dColumn]);
  fit.kError = static_cast<double>(std::sqrt(std::max(0.0L, variance * inverse[dColumn][dColumn])));
  for (int kind = 0; kind < 2; ++kind)
    if (kinds[kind]) fit.t0[kind] = static_cast<double>(beta[kindColumn[kind]]) + (sky ? 0 : firstT);
  if (!sky) {
    // An offset of 200 days at firstN = 100 with a period of 1.77 becomes 200 - 177 = 23 days.
    fit.period = static_cast<double>(beta[nColumn]);
    // T0 is the time of revolution firstN; the plot wants revolution 0.
    for (int kind = 0; kind < 2; ++kind)
      if (kinds[kind]) fit.t0[kind] -= static_cast<double>(firstN) * fit.period;
  }
  // k is the inverse of the fitted light speed: c = 170 and k = 0.02 give a factor of 3.4, that is
  // light at 170 / 3.4 = 50 AU per day.
  fit.factor = c * fit.k;
  fit.factorError = c * fit.kError;
  fit.valid = fit.k > 0 && std::isfinite(fit.factor) && std::isfinite(fit.factorError);
  if (!fit.valid) fit.needed = 1;
  return fit;
}

}  // namespace sim

// The measurement screen (key "m") and the result line, drawn from a run's eclipse series.
#include "simulation/presentation/measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/numbers.h"
#include "kernel/drawing/draw.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"
#include "kernel/drawing/world.h"

namespace sim {

namespace {

using kernel::Surface;

constexpr double kLightSpeedC = 172.8;  // AU per day, the unreduced light speed

// Numbers in text: "." as decimal point, the last decimal rounded half away from zero.
std::string Fixed(double v, int decimals) {
  return kernel::FormatReal(v, decimals / 10.0);
}

// At least two decimals and three significant digits: 2.50, 1000.00, 0.00100.
std::string FactorText(double v) {
  if (!std::isfinite(v)) return kernel::FormatReal(v, 0.2);
  const double mag = std::fabs(v);
  const int decimals =
      mag > 0 ? std::max(2, 2 - static_cast<int>(std::floor(std::log10(mag)))) : 2;
  if (decimals <= 9) return kernel::FormatReal(v, decimals / 10.0);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2e", v);
  return buf;
}

const char* GermanKindName(EventKind kind) {
  switch (kind) {
    case EventKind::EclipseStart: return "Verfinsterung Anfang";
    case EventKind::EclipseEnd: return "Verfinsterung Ende";
    case EventKind::OccultationStart: return "Bedeckung Anfang";
    case EventKind::OccultationEnd: return "Bedeckung Ende";
  }
  return "";
}

// A step of 1, 2 or 5 times a power of ten that cuts `range` into about `parts` pieces.
double NiceStep(double range, int parts) {
  const double raw = range / parts;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (double f : {1.0, 2.0, 5.0, 10.0})
    if (f * magnitude >= raw) return f * magnitude;
  return 10 * magnitude;
}

int DecimalsFor(double step) {
  return std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 9);
}

struct PlotArea {
  int left, top, right, bottom;
};

// The plot: the eclipses' lateness against the mean period, and k * D(t) through it.
void DrawPlot(Surface& s, const MeasureState& measure, const ModelConstants& constants,
              const PlotArea& a, const Measurement& m, int lineHeight) {
  const auto& pal = s.palette;
  const int startColor = pal.LightCyan, endColor = pal.Yellow, curveColor = pal.LightRed;
  const int axisColor = pal.LightGray, gridColor = pal.DarkGray;
  const std::vector<PlotPoint>& ev = measure.points;

  kernel::SetTextAlign(s, 0, 0);
  kernel::TextAt(s, a.left, a.top - lineHeight / 2,
                 "Versp\xE4tung t - T0 - n\xB7P (Tage)", axisColor);
  if (!m.valid || ev.empty()) {
    kernel::DrawLine(s, a.left, a.top, a.left, a.bottom, axisColor);
    kernel::DrawLine(s, a.left, a.bottom, a.right, a.bottom, axisColor);
    kernel::SetTextAlign(s, 1, 1);
    kernel::TextAt(s, (a.left + a.right) / 2, (a.top + a.bottom) / 2, m.reason, axisColor);
    return;
  }

  auto lateness = [&](const PlotPoint& e) {
    const double t0 = e.start ? m.t0Start : m.t0End;
    return e.tObserved - t0 - static_cast<double>(e.n) * m.period;
  };
  double x0 = ev.front().tObserved, x1 = x0;
  for (const PlotPoint& e : ev) {
    x0 = std::min(x0, e.tObserved);
    x1 = std::max(x1, e.tObserved);
  }
  if (!(x1 - x0 > 1e-9)) {
    x0 -= 0.5;
    x1 += 0.5;
  }
  // The curve through the whole span, a point every other pixel.
  const int samples = std::max(2, (a.right - a.left) / 2);
  std::vector<double> curve(static_cast<std::size_t>(samples) + 1);
  double y0 = lateness(ev.front()), y1 = y0;
  for (int i = 0; i <= samples; ++i) {
    const double t = x0 + (x1 - x0) * i / samples;
    curve[static_cast<std::size_t>(i)] = m.k * EarthJupiterDistance(constants, t);
    y0 = std::min(y0, curve[static_cast<std::size_t>(i)]);
    y1 = std::max(y1, curve[static_cast<std::size_t>(i)]);
  }
  for (const PlotPoint& e : ev) {
    y0 = std::min(y0, lateness(e));
    y1 = std::max(y1, lateness(e));
  }
  const double spread = std::max(y1 - y0, 1e-6 * std::max(1.0, std::fabs(y1)));
  y0 -= spread * 0.08;
  y1 += spread * 0.25;  // room for the legend
  const double xPad = (x1 - x0) * 0.02;
  x0 -= xPad;
  x1 += xPad;

  kernel::SetViewport(s, a.left, a.right, a.top, a.bottom);
  kernel::SetWorldWindow(s, x0, x1, y0, y1);
  auto sx = [&s](double x) { return kernel::WorldToScreenX(s, x); };
  auto sy = [&s](double y) { return kernel::WorldToScreenY(s, y); };

  // Grid and tick labels.
  const double xStep = NiceStep(x1 - x0, std::max(2, (a.right - a.left) / 110));
  const double yStep = NiceStep(y1 - y0, std::max(2, (a.bottom - a.top) / 60));
  const int xDecimals = DecimalsFor(xStep), yDecimals = DecimalsFor(yStep);
  kernel::SetTextAlign(s, 1, 2);
  for (double x = std::ceil(x0 / xStep) * xStep; x <= x1; x += xStep) {
    const int px = sx(x);
    kernel::DrawLine(s, px, a.top, px, a.bottom, gridColor);
    kernel::DrawLine(s, px, a.bottom, px, a.bottom + 5, axisColor);
    kernel::TextAt(s, px, a.bottom + 7, Fixed(std::fabs(x) < xStep * 1e-9 ? 0 : x, xDecimals),
                   axisColor);
  }
  kernel::SetTextAlign(s, 2, 1);
  for (double y = std::ceil(y0 / yStep) * yStep; y <= y1; y += yStep) {
    const int py = sy(y);
    kernel::DrawLine(s, a.left, py, a.right, py, gridColor);
    kernel::DrawLine(s, a.left - 5, py, a.left, py, axisColor);
    kernel::TextAt(s, a.left - 7, py, Fixed(std::fabs(y) < yStep * 1e-9 ? 0 : y, yDecimals),
                   axisColor);
  }
  kernel::DrawLine(s, a.left, a.top, a.left, a.bottom + 1, axisColor);
  kernel::DrawLine(s, a.left, a.bottom, a.right + 1, a.bottom, axisColor);
  kernel::SetTextAlign(s, 1, 2);
  kernel::TextAt(s, (a.left + a.right) / 2, a.bottom + 9 + lineHeight,
                 "Beobachtungszeit t (Tage)", axisColor);

  // Starts a little larger, so that an end on the same spot leaves them visible.
  for (const PlotPoint& e : ev) {
    const int color = e.start ? startColor : endColor;
    const int size = e.start ? 7 : 3;
    kernel::SetFillColor(s, 255, color, color);
    kernel::FillBar(s, sx(e.tObserved) - size / 2, sy(lateness(e)) - size / 2, size, size);
  }

  // The curve over the points, so that it shows where they lie close together.
  for (int i = 1; i <= samples; ++i) {
    const double ta = x0 + xPad + (x1 - x0 - 2 * xPad) * (i - 1) / samples;
    const double tb = x0 + xPad + (x1 - x0 - 2 * xPad) * i / samples;
    kernel::DrawLine(s, sx(ta), sy(curve[static_cast<std::size_t>(i - 1)]), sx(tb),
                     sy(curve[static_cast<std::size_t>(i)]), curveColor);
  }
  // Legend, top right inside the plot.
  const char* labels[] = {"Verfinsterung Anfang", "Verfinsterung Ende", ("Vorhersage k\xB7" "D(t)")};
  int width = 0;
  for (const char* l : labels)
    width = std::max(width, kernel::TextWidth(kernel::DrawingFont(s), l));
  const int boxW = width + 40, boxH = 3 * lineHeight + 10;
  const int bx = a.right - boxW - 8, by = a.top + 8;
  kernel::SetFillColor(s, 255, pal.Black, axisColor);
  kernel::FillBar(s, bx, by, boxW, boxH);
  kernel::SetTextAlign(s, 0, 1);
  for (int i = 0; i < 3; ++i) {
    const int cy = by + 5 + lineHeight * i + lineHeight / 2;
    if (i < 2) {
      const int color = i == 0 ? startColor : endColor;
      const int size = i == 0 ? 7 : 3;
      kernel::SetFillColor(s, 255, color, color);
      kernel::FillBar(s, bx + 16 - size / 2, cy - size / 2, size, size);
    } else {
      kernel::DrawLine(s, bx + 6, cy, bx + 27, cy, curveColor);
    }
    kernel::TextAt(s, bx + 32, cy, labels[i], axisColor);
  }
}

}  // namespace

Measurement CurrentMeasurement(const MeasureState& measure) { return measure.fit.Result(); }

std::string ResultLine(const MeasureState& measure, double lightSpeed) {
  const Measurement m = CurrentMeasurement(measure);
  if (!m.valid) return m.reason;
  return "Gemessen aus " + std::to_string(m.eclipses) + " Verfinsterungen: cSim = c/" +
         FactorText(m.factor) + " (eingestellt: c/" + FactorText(kLightSpeedC / lightSpeed) + ")";
}

void DrawMeasurementScreen(Surface& s, const MeasureState& measure,
                           const ModelConstants& constants, double lightSpeed,
                           bool prompt) {
  const auto& pal = s.palette;
  kernel::Canvas& canvas = s.canvas;
  const int w = canvas.width, h = canvas.height;
  kernel::SetTextBackground(s, -1);
  kernel::SetFillColor(s, 255, pal.Black, pal.Black);
  kernel::FillBar(s, 0, 0, w, h);

  const int lh = std::max(1, kernel::TextHeight(kernel::DrawingFont(s)));
  const int cw = std::max(1, kernel::TextWidth(kernel::DrawingFont(s), "0"));
  const int margin = std::max(4, cw);
  const Measurement m = CurrentMeasurement(measure);

  kernel::SetTextAlign(s, 0, 2);
  kernel::TextAt(s, margin, margin, "Messung der Lichtgeschwindigkeit aus Ios Verfinsterungen",
                 pal.White);
  if (prompt) {
    kernel::SetTextAlign(s, 2, 2);
    kernel::TextAt(s, w - margin, margin, "Weiter mit beliebiger Taste", pal.LightGray);
  }

  // From the bottom: the result line, the table of the last events, then the plot.
  const int resultTop = h - margin - lh;
  kernel::SetTextAlign(s, 0, 2);
  kernel::TextAt(s, margin, resultTop, ResultLine(measure, lightSpeed), m.valid ? pal.LightGreen : pal.LightRed);

  const int rows = static_cast<int>(measure.recent.size());
  const int tableTop = resultTop - lh / 2 - (rows + 2) * lh;
  // The kind left-aligned, the numbers right-aligned under their heads.
  const int kindLeft = margin;
  const int rights[] = {margin + 28 * cw, margin + 52 * cw, margin + 74 * cw};
  const char* heads[] = {"n", "t beobachtet (Tage)", "Verz\xF6gerung (Tage)"};
  kernel::TextAt(s, kindLeft, tableTop, "Ereignis", pal.White);
  kernel::SetTextAlign(s, 2, 2);
  for (int c = 0; c < 3; ++c) kernel::TextAt(s, rights[c], tableTop, heads[c], pal.White);
  for (int i = 0; i < rows; ++i) {
    const IoEvent& e = measure.recent[static_cast<std::size_t>(rows - 1 - i)];  // newest first
    const int y = tableTop + (i + 1) * lh + lh / 4;
    kernel::SetTextAlign(s, 0, 2);
    kernel::TextAt(s, kindLeft, y, GermanKindName(e.kind), pal.LightGray);
    kernel::SetTextAlign(s, 2, 2);
    kernel::TextAt(s, rights[0], y, std::to_string(e.n), pal.LightGray);
    kernel::TextAt(s, rights[1], y, Fixed(e.tObserved, 5), pal.LightGray);
    kernel::TextAt(s, rights[2], y, Fixed(e.delay, 5), pal.LightGray);
  }
  if (rows == 0) {
    kernel::SetTextAlign(s, 0, 2);
    kernel::TextAt(s, kindLeft, tableTop + lh + lh / 4, "noch keine Ereignisse", pal.LightGray);
  }

  const PlotArea area{margin + 11 * cw, margin + 3 * lh, w - margin - 2 * cw,
                      tableTop - 3 * lh - 10};
  if (area.right - area.left >= 80 && area.bottom - area.top >= 60) DrawPlot(s, measure, constants, area, m, lh);
  canvas.MarkAllDirty();
}

}  // namespace sim

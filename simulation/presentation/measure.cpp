// The measurement screen (key "m") and the result line, drawn from a run's eclipse series.
#include "simulation/presentation/measure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/numbers.h"
#include "base/rect.h"
#include "base/translate.h"
#include "kernel/drawing/draw.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"
#include "kernel/drawing/world.h"
#include "base/translate.h"

namespace sim {

namespace {

using kernel::Surface;

const char* KindName(EventKind kind) {
  switch (kind) {
    case EventKind::EclipseStart: return kernel::Tr("Verfinsterung Anfang");
    case EventKind::EclipseEnd: return kernel::Tr("Verfinsterung Ende");
    case EventKind::OccultationStart: return kernel::Tr("Bedeckung Anfang");
    case EventKind::OccultationEnd: return kernel::Tr("Bedeckung Ende");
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

// The rows a pixel column's data cover.
struct Span {
  int top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min();
  void Add(int y) {
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  bool Empty() const { return top > bottom; }
};

// The two kinds point at their timing from either side of it, so that both show where they
// fall together and the fit line drawn over them runs between: starts from above (cyan),
// ends from below (yellow). The marker's tip is one pixel off the point.
void DrawMarker(Surface& s, int x, int y, bool start, int size, int color) {
  for (int i = 0; i < size; ++i) {
    const int row = start ? y - 1 - i : y + 1 + i;
    kernel::DrawLine(s, x - i, row, x + i, row, color);
  }
}

// The plot: the eclipses' lateness against the mean period, and k * D(t) through it. `a` is
// the room for it with its tick labels and axis titles.
void DrawPlot(Surface& s, const MeasureState& measure, const ModelConstants& constants,
              PlotArea a, const Measurement& m, int lineHeight, int charWidth) {
  const auto& pal = s.palette;
  const int startColor = pal.LightCyan, endColor = pal.Yellow, curveColor = pal.LightRed;
  const int axisColor = pal.LightGray, gridColor = pal.DarkGray;
  const std::vector<PlotPoint>& ev = measure.points;
  const kernel::Font& font = kernel::DrawingFont(s);
  const int marker = std::clamp(charWidth / 2, 2, 4);

  kernel::SetTextAlign(s, 0, 2);
  // The real sky: what the light adds to the time each eclipse happens at Jupiter.
  kernel::TextAt(s, a.left, a.top,
                 measure.sky ? kernel::Tr("Lichtlaufzeit t - t(Jupiter) (Tage)")
                             : kernel::Tr("Versp\xE4tung t - T0 - n\xB7P (Tage)"),
                 axisColor);
  a.top += lineHeight + lineHeight / 2;
  a.bottom -= 2 * lineHeight + 10;  // tick labels and the axis title
  if (!m.valid || ev.empty()) {
    const int left = a.left + 6 * charWidth;
    kernel::DrawLine(s, left, a.top, left, a.bottom, axisColor);
    kernel::DrawLine(s, left, a.bottom, a.right, a.bottom, axisColor);
    std::vector<std::string> lines = kernel::WrapText(font, ReasonText(m.reason), a.right - left - 2 * charWidth);
    kernel::SetTextAlign(s, 1, 2);
    const int top = (a.top + a.bottom) / 2 - static_cast<int>(lines.size()) * lineHeight / 2;
    for (std::size_t i = 0; i < lines.size(); ++i)
      kernel::TextAt(s, (left + a.right) / 2, top + static_cast<int>(i) * lineHeight, lines[i],
                     axisColor);
    return;
  }

  auto lateness = [&](const PlotPoint& e) {
    if (measure.sky) return e.delay;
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
  double y0 = lateness(ev.front()), y1 = y0;
  auto curveAt = [&](double t) {
    return m.k * (measure.sky ? sky::EarthJupiterDistance(measure.skyEpoch + t)
                              : EarthJupiterDistance(constants, t));
  };
  const int samples = std::max(2, (a.right - a.left) / 2);
  // More eclipses than the plot has columns: each column shows the range of each kind and of
  // the prediction there, which single markers and a curve through samples would alias.
  const bool ranges = ev.size() > static_cast<std::size_t>(std::max(0, a.right - a.left));
  const int curveSamples = ranges ? 8 * std::max(1, a.right - a.left) : samples;
  for (int i = 0; i <= curveSamples; ++i) {
    const double c = curveAt(x0 + (x1 - x0) * i / curveSamples);
    y0 = std::min(y0, c);
    y1 = std::max(y1, c);
  }
  for (const PlotPoint& e : ev) {
    y0 = std::min(y0, lateness(e));
    y1 = std::max(y1, lateness(e));
  }
  const double spread = std::max(y1 - y0, 1e-6 * std::max(1.0, std::fabs(y1)));
  const double xPad = (x1 - x0) * 0.02;
  const double dataX0 = x0, dataX1 = x1;
  x0 -= xPad;
  x1 += xPad;

  // The legend's size; it goes into a corner free of points and curve, else into a band
  // made free above them.
  const char* labels[] = {kernel::Tr("Verfinsterung Anfang"), kernel::Tr("Verfinsterung Ende"),
                          kernel::Tr("Vorhersage k\xB7" "D(t)")};
  int labelWidth = 0;
  for (const char* l : labels) labelWidth = std::max(labelWidth, kernel::TextWidth(font, l));
  const int boxW = labelWidth + 40, boxH = 3 * lineHeight + 10;

  // The y tick labels set the left edge, the ticks depend on the height only.
  auto yRange = [&](double top) {
    return std::pair<double, double>(y0 - spread * 0.08, y1 + spread * top);
  };
  const double yStep0 = NiceStep(yRange(0.08).second - yRange(0.08).first,
                                 std::max(3, (a.bottom - a.top) / 60));
  const int yDecimals = DecimalsFor(yStep0);
  const int labelW = std::max(kernel::TextWidth(font, kernel::FormatFixed(yRange(0.5).first, yDecimals)),
                              kernel::TextWidth(font, kernel::FormatFixed(yRange(0.5).second, yDecimals)));
  a.left += labelW + 10;
  const bool legendFits = boxW + 16 <= a.right - a.left && boxH + 16 <= (a.bottom - a.top) / 2;

  double top = 0.08;
  kernel::Rect legend;
  auto screenOf = [&](double topPad) {
    const auto [ya, yb] = yRange(topPad);
    kernel::SetViewport(s, a.left, a.right, a.top, a.bottom);
    kernel::SetWorldWindow(s, x0, x1, ya, yb);
  };
  if (legendFits) {
    screenOf(top);
    const kernel::Rect corners[] = {{a.right - boxW - 8, a.top + 8, boxW, boxH},
                                    {a.left + 8, a.top + 8, boxW, boxH},
                                    {a.right - boxW - 8, a.bottom - 8 - boxH, boxW, boxH},
                                    {a.left + 8, a.bottom - 8 - boxH, boxW, boxH}};
    bool placed = false;
    for (const kernel::Rect& c : corners) {
      const int clear = marker + 2;
      const kernel::Rect room{c.x - clear, c.y - clear, c.w + 2 * clear, c.h + 2 * clear};
      bool free = true;
      for (const PlotPoint& e : ev)
        if (room.Contains(kernel::WorldToScreenX(s, e.tObserved),
                       kernel::WorldToScreenY(s, lateness(e)))) {
          free = false;
          break;
        }
      for (int i = 0; free && i <= curveSamples; ++i) {
        const double t = dataX0 + (dataX1 - dataX0) * i / curveSamples;
        free = !room.Contains(kernel::WorldToScreenX(s, t), kernel::WorldToScreenY(s, curveAt(t)));
      }
      if (free) {
        legend = c;
        placed = true;
        break;
      }
    }
    if (!placed) {
      // Data in the lower part only: the band above it holds the legend.
      const double plotH = a.bottom - a.top, band = boxH + 16 + marker;
      top = 1.08 * band / (plotH - band) + 0.03;
      legend = corners[0];
    }
  }
  screenOf(top);
  const auto [wy0, wy1] = yRange(top);
  auto sx = [&s](double x) { return kernel::WorldToScreenX(s, x); };
  auto sy = [&s](double y) { return kernel::WorldToScreenY(s, y); };

  // Grid and tick labels.
  const double xStep = NiceStep(x1 - x0, std::max(3, (a.right - a.left) / 110));
  const double yStep = NiceStep(wy1 - wy0, std::max(3, (a.bottom - a.top) / 60));
  const int xDecimals = DecimalsFor(xStep), yDecimalsNow = DecimalsFor(yStep);
  kernel::SetTextAlign(s, 1, 2);
  for (double x = std::ceil(x0 / xStep) * xStep; x <= x1; x += xStep) {
    const int px = sx(x);
    kernel::DrawLine(s, px, a.top, px, a.bottom, gridColor);
    kernel::DrawLine(s, px, a.bottom, px, a.bottom + 5, axisColor);
    kernel::TextAt(s, px, a.bottom + 7, kernel::FormatFixed(std::fabs(x) < xStep * 1e-9 ? 0 : x, xDecimals),
                   axisColor);
  }
  kernel::SetTextAlign(s, 2, 1);
  for (double y = std::ceil(wy0 / yStep) * yStep; y <= wy1; y += yStep) {
    const int py = sy(y);
    kernel::DrawLine(s, a.left, py, a.right, py, gridColor);
    kernel::DrawLine(s, a.left - 5, py, a.left, py, axisColor);
    kernel::TextAt(s, a.left - 7, py, kernel::FormatFixed(std::fabs(y) < yStep * 1e-9 ? 0 : y, yDecimalsNow),
                   axisColor);
  }
  kernel::DrawLine(s, a.left, a.top, a.left, a.bottom + 1, axisColor);
  kernel::DrawLine(s, a.left, a.bottom, a.right + 1, a.bottom, axisColor);
  kernel::SetTextAlign(s, 1, 2);
  kernel::TextAt(s, (a.left + a.right) / 2, a.bottom + 9 + lineHeight,
                 kernel::Tr("Beobachtungszeit t (Tage)"), axisColor);

  if (ranges) {
    const int columns = a.right - a.left + 1;
    std::vector<Span> starts(static_cast<std::size_t>(columns)), ends(starts), curve(starts);
    for (const PlotPoint& e : ev) {
      const int c = sx(e.tObserved) - a.left;
      if (c >= 0 && c < columns) (e.start ? starts : ends)[static_cast<std::size_t>(c)].Add(sy(lateness(e)));
    }
    // The prediction over each column's stretch of the data's time, its edges shared with the
    // neighbours', so that the columns join.
    auto edge = [&s](int px) {
      return (kernel::ScreenToWorldX(s, px - 1) + kernel::ScreenToWorldX(s, px)) / 2;
    };
    constexpr int kPerColumn = 8;
    for (int c = 0; c < columns; ++c) {
      const double from = std::max(dataX0, edge(a.left + c)), to = std::min(dataX1, edge(a.left + c + 1));
      for (int i = 0; from <= to && i <= kPerColumn; ++i)
        curve[static_cast<std::size_t>(c)].Add(sy(curveAt(from + (to - from) * i / kPerColumn)));
    }
    // Rows top to bottom, both included (a line leaves out its last pixel).
    auto bar = [&](int c, int top, int bottom, int color) {
      if (top <= bottom) kernel::DrawLine(s, a.left + c, top, a.left + c, bottom + 1, color);
    };
    // Each kind's column as its markers' middles would cover it (their tips, next to the
    // point, stay empty), starts above, ends below; where they overlap, every other column
    // shows the other. Over them the prediction's, and over that the outermost pixel of each
    // kind, so that every column shows how far its data reach.
    for (int c = 0; c < columns; ++c) {
      const std::size_t i = static_cast<std::size_t>(c);
      const Span &start = starts[i], &end = ends[i];
      for (int pass = 0; pass < 2; ++pass) {
        if ((pass == 0) == (c % 2 == 0)) {
          if (!start.Empty()) bar(c, start.top - marker, start.bottom - 2, startColor);
        } else if (!end.Empty()) {
          bar(c, end.top + 2, end.bottom + marker, endColor);
        }
      }
      if (!curve[i].Empty()) bar(c, curve[i].top, curve[i].bottom, curveColor);
      if (!start.Empty()) bar(c, start.top - marker, start.top - marker, startColor);
      if (!end.Empty()) bar(c, end.bottom + marker, end.bottom + marker, endColor);
    }
  } else {
    for (const PlotPoint& e : ev)
      DrawMarker(s, sx(e.tObserved), sy(lateness(e)), e.start, marker,
                 e.start ? startColor : endColor);
    // The curve over the points, so that it shows where they lie close together.
    for (int i = 1; i <= samples; ++i) {
      const double ta = dataX0 + (dataX1 - dataX0) * (i - 1) / samples;
      const double tb = dataX0 + (dataX1 - dataX0) * i / samples;
      kernel::DrawLine(s, sx(ta), sy(curveAt(ta)), sx(tb), sy(curveAt(tb)), curveColor);
    }
  }
  if (!legendFits) return;
  kernel::SetFillColor(s, 255, pal.Black, axisColor);
  kernel::FillBar(s, legend.x, legend.y, legend.w, legend.h);
  kernel::SetTextAlign(s, 0, 1);
  for (int i = 0; i < 3; ++i) {
    const int cy = legend.y + 5 + lineHeight * i + lineHeight / 2;
    if (i < 2) {
      const int tip = i == 0 ? cy + (marker + 1) / 2 : cy - (marker + 1) / 2;
      DrawMarker(s, legend.x + 16, tip, i == 0, marker, i == 0 ? startColor : endColor);
    } else {
      kernel::DrawLine(s, legend.x + 6, cy, legend.x + 27, cy, curveColor);
    }
    kernel::TextAt(s, legend.x + 32, cy, labels[i], axisColor);
  }
}

}  // namespace

std::string FactorText(double v) {
  if (!std::isfinite(v)) return kernel::FormatReal(v, 0.2);
  const double mag = std::fabs(v);
  int decimals = mag > 0 ? std::max(2, 2 - static_cast<int>(std::floor(std::log10(mag)))) : 2;
  // 0.0009997 rounds up to 0.00100, not 0.001000.
  if (decimals > 2 && decimals <= 9) {
    double rounded = 0;
    std::int32_t errorPos = 0;
    kernel::ParseReal(kernel::FormatFixed(v, decimals), rounded, errorPos);
    if (std::fabs(rounded) >= std::pow(10.0, 3 - decimals)) --decimals;
  }
  if (decimals <= 9) return kernel::FormatFixed(v, decimals);
  return kernel::FormatScientific(v, 2);
}

std::string ReasonText(NoMeasurement reason) {
  switch (reason) {
    case NoMeasurement::None: return "";
    case NoMeasurement::TooFewEclipses:
      return kernel::Tr("Keine Messung: weniger als 3 Verfinsterungen gesehen");
    case NoMeasurement::DistanceUnchanged:
      return kernel::Tr("Keine Messung: der Abstand Erde-Jupiter hat sich nicht genug ge\xE4ndert");
    case NoMeasurement::TimesUnusable:
      return kernel::Tr("Keine Messung: die Zeiten lassen keine Messung zu");
  }
  return "";
}

void AddPlotPoint(MeasureState& measure, const PlotPoint& point) {
  std::vector<PlotPoint>& points = measure.points;
  points.push_back(point);
  if (points.size() <= kMaxPlotPoints) return;
  // Ranked by their lateness; the fit's period moves too little to change which are extreme.
  const Measurement m = CurrentMeasurement(measure);
  const double period = m.valid ? m.period : 0;
  auto value = [&](const PlotPoint& p) {
    return measure.sky ? p.delay : p.tObserved - static_cast<double>(p.n) * period;
  };
  while (points.size() > kMaxPlotPoints / 2) {
    const int shift = ++measure.plotShift;
    auto group = [shift](const PlotPoint& p) { return static_cast<std::int64_t>(p.n) >> shift; };
    std::sort(points.begin(), points.end(), [&](const PlotPoint& a, const PlotPoint& b) {
      if (a.start != b.start) return a.start;
      if (group(a) != group(b)) return group(a) < group(b);
      return value(a) < value(b);
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < points.size();) {
      std::size_t j = i + 1;
      while (j < points.size() && points[j].start == points[i].start &&
             group(points[j]) == group(points[i]))
        ++j;
      points[kept++] = points[i];
      if (j - i > 1) points[kept++] = points[j - 1];
      i = j;
    }
    points.resize(kept);
  }
  std::sort(points.begin(), points.end(),
            [](const PlotPoint& a, const PlotPoint& b) { return a.tObserved < b.tObserved; });
}

std::vector<std::string> TableCells(const MeasureState& measure, const IoEvent& e) {
  if (!measure.sky)
    return {KindName(e.kind), std::to_string(e.n), kernel::FormatFixed(e.tObserved, 5),
            kernel::FormatFixed(e.delay, 5)};
  std::string date = sky::IsoText(sky::CivilFromJulianDay(sky::UTFromTT(measure.skyEpoch + e.tObserved)));
  // Against the first eclipse of the kind and the mean period: how late the light makes it.
  std::string late;
  const Measurement m = CurrentMeasurement(measure);
  const PlotPoint* first = nullptr;
  for (const PlotPoint& p : measure.points)
    if (p.start == (e.kind == EventKind::EclipseStart) && (!first || p.tObserved < first->tObserved))
      first = &p;
  if (IsEclipse(e.kind) && m.valid && first) {
    const double minutes =
        (e.tObserved - first->tObserved - static_cast<double>(e.n - first->n) * m.period) * 1440;
    late = kernel::FormatFixed(minutes, 1);
  }
  return {KindName(e.kind), std::to_string(e.n), date.replace(10, 1, " "), late};
}

Measurement CurrentMeasurement(const MeasureState& measure) {
  return measure.sky ? measure.skyFit.Result() : measure.fit.Result();
}

std::string ResultLine(const MeasureState& measure, double lightSpeed) {
  const Measurement m = CurrentMeasurement(measure);
  if (!m.valid) return ReasonText(m.reason);
  if (measure.sky)
    return kernel::TrArgs(
        "Gemessen aus %1 Verfinsterungen: %2 s Lichtlaufzeit je AE, cSim = c/%3 (eingestellt: c/%4)",
        {std::to_string(m.eclipses), kernel::FormatFixed(m.k * 86400, 1), FactorText(m.factor),
         FactorText(sky::kLightSpeed / lightSpeed)});
  return kernel::TrArgs("Gemessen aus %1 Verfinsterungen: cSim = c/%2 (eingestellt: c/%3)",
                        {std::to_string(m.eclipses), FactorText(m.factor),
                         FactorText(kLightSpeedC / lightSpeed)});
}

PageMetrics ClearMeasurementPage(Surface& s) {
  const auto& pal = s.palette;
  kernel::SetTextBackground(s, -1);
  kernel::SetFillColor(s, 255, pal.Black, pal.Black);
  kernel::FillBar(s, 0, 0, s.canvas.width, s.canvas.height);
  // The window's monospace font where the table fits, the dialog's smaller one below that.
  if (s.canvas.width < 640) kernel::SetTextFont(s, "MS Sans Serif", 8, 0);
  const kernel::Font& font = kernel::DrawingFont(s);
  const int cw = std::max(1, kernel::TextWidth(font, "0"));
  return {font, std::max(1, kernel::TextHeight(font)), cw, std::max(4, cw)};
}

void DrawMeasurementScreen(Surface& s, const MeasureState& measure,
                           const ModelConstants& constants, double lightSpeed,
                           bool prompt) {
  const auto& pal = s.palette;
  kernel::Canvas& canvas = s.canvas;
  const int w = canvas.width, h = canvas.height;
  const PageMetrics page = ClearMeasurementPage(s);
  const kernel::Font& font = page.font;
  const int lh = page.lh, cw = page.cw, margin = page.margin;
  const int textWidth = w - 2 * margin;
  const Measurement m = CurrentMeasurement(measure);

  // The title, and the hint beside it or under it.
  const std::string title = kernel::Tr("Messung der Lichtgeschwindigkeit aus Ios Verfinsterungen");
  const std::string hint = kernel::Tr("Weiter mit beliebiger Taste");
  int y = margin;
  kernel::SetTextAlign(s, 0, 2);
  for (const std::string& line : kernel::WrapText(font, title, textWidth)) {
    kernel::TextAt(s, margin, y, line, pal.White);
    y += lh;
  }
  if (prompt) {
    const bool beside = kernel::TextWidth(font, title) + 2 * cw + kernel::TextWidth(font, hint) <=
                        textWidth;
    if (beside) {
      kernel::SetTextAlign(s, 2, 2);
      kernel::TextAt(s, w - margin, margin, hint, pal.LightGray);
    } else {
      kernel::TextAt(s, margin, y, hint, pal.LightGray);
      y += lh;
    }
  }
  const int plotTop = y + lh / 2;

  // From the bottom: the result line, the table of the last events, then the plot.
  const std::vector<std::string> result = kernel::WrapText(font, ResultLine(measure, lightSpeed), textWidth);
  int bottom = h - margin - static_cast<int>(result.size()) * lh;
  kernel::SetTextAlign(s, 0, 2);
  for (std::size_t i = 0; i < result.size(); ++i)
    kernel::TextAt(s, margin, bottom + static_cast<int>(i) * lh, result[i],
                   m.valid ? pal.LightGreen : pal.LightRed);
  // Eclipses behind the disc are neither fitted nor plotted; one line says how many, where it
  // leaves the plot its room.
  const std::vector<std::string> note =
      measure.hiddenEclipses == 0
          ? std::vector<std::string>{}
          : kernel::WrapText(font,
                 kernel::TrArgs("Nicht gemessen: %1 Verfinsterungszeiten hinter Jupiters Scheibe "
                                "(von der Erde aus nicht zu sehen)",
                                {std::to_string(measure.hiddenEclipses)}),
                 textWidth);
  if (!note.empty() && (note.size() == 1 || h >= 480)) {
    bottom -= static_cast<int>(note.size()) * lh;
    for (std::size_t i = 0; i < note.size(); ++i)
      kernel::TextAt(s, margin, bottom + static_cast<int>(i) * lh, note[i], pal.LightGray);
  }

  // The table: the kind left-aligned, the numbers right-aligned under their heads. Only where
  // it fits whole in width and leaves the plot most of the height; then as many rows as fit.
  // The real sky gives dates, and how late each eclipse comes by the mean period.
  const char* heads[] = {"n", measure.sky ? kernel::Tr("beobachtet (UT)") : kernel::Tr("t beobachtet (Tage)"),
                         measure.sky ? kernel::Tr("Versp\xE4tung (min)") : kernel::Tr("Verz\xF6gerung (Tage)")};
  int kindWidth = kernel::TextWidth(font, kernel::Tr("Ereignis"));
  for (EventKind kind : {EventKind::EclipseStart, EventKind::EclipseEnd,
                         EventKind::OccultationStart, EventKind::OccultationEnd})
    kindWidth = std::max(kindWidth, kernel::TextWidth(font, KindName(kind)));
  const int kindLeft = margin;
  int rights[3];
  rights[0] = kindLeft + kindWidth + 2 * cw + kernel::TextWidth(font, "000000");
  rights[1] = rights[0] + 3 * cw +
              std::max(kernel::TextWidth(font, heads[1]),
                       measure.sky ? kernel::TextWidth(font, "0000-00-00 00:00:00") : 0);
  rights[2] = rights[1] + 3 * cw + kernel::TextWidth(font, heads[2]);
  const int minPlot = std::max(8 * lh, h / 2);
  const int roomRows = (bottom - lh / 2 - plotTop - minPlot) / lh - 1;  // less the heads
  const int rows = std::min(static_cast<int>(std::max<std::size_t>(measure.recent.size(), 1)),
                            roomRows);
  if (rights[2] <= w - margin && rows >= 2) {
    const int tableTop = bottom - lh / 2 - (rows + 1) * lh - lh / 4;
    kernel::SetTextAlign(s, 0, 2);
    kernel::TextAt(s, kindLeft, tableTop, kernel::Tr("Ereignis"), pal.White);
    kernel::SetTextAlign(s, 2, 2);
    for (int c = 0; c < 3; ++c) kernel::TextAt(s, rights[c], tableTop, heads[c], pal.White);
    const int shown = std::min(rows, static_cast<int>(measure.recent.size()));
    for (int i = 0; i < shown; ++i) {
      const std::size_t newest = measure.recent.size() - 1 - static_cast<std::size_t>(i);
      const IoEvent& e = measure.recent[newest];
      const int ry = tableTop + (i + 1) * lh + lh / 4;
      kernel::SetTextAlign(s, 0, 2);
      kernel::TextAt(s, kindLeft, ry, KindName(e.kind), pal.LightGray);
      kernel::SetTextAlign(s, 2, 2);
      const std::vector<std::string> cells = TableCells(measure, e);
      for (int c = 0; c < 3; ++c) kernel::TextAt(s, rights[c], ry, cells[static_cast<std::size_t>(c) + 1], pal.LightGray);
    }
    if (measure.recent.empty()) {
      kernel::SetTextAlign(s, 0, 2);
      kernel::TextAt(s, kindLeft, tableTop + lh + lh / 4, kernel::Tr("noch keine Ereignisse"), pal.LightGray);
    }
    bottom = tableTop;
  }

  const PlotArea area{margin, plotTop, w - margin - 2 * cw, bottom - lh};
  if (area.right - area.left >= 80 && area.bottom - area.top >= 4 * lh + 40)
    DrawPlot(s, measure, constants, area, m, lh, cw);
  canvas.MarkAllDirty();
}

}  // namespace sim

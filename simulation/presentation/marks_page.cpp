// The measurement screen's page of the student's own marks.
#include "simulation/presentation/marks_page.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"
#include "base/translate.h"
#include "kernel/drawing/draw.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"
#include "kernel/drawing/world.h"
#include "simulation/physics/sky.h"

namespace sim {

namespace {

using kernel::Surface;

// One missing mark has its own sentence, since the plural text with a number put in would read
// wrongly for 1. OwnResultLine, MarksResultLine and the plot use this text when the fit is not
// valid.
std::string NeededText(int needed) {
  return needed == 1 ? std::string(kernel::Tr("noch 1 Beobachtung n\xF6tig"))
                     : kernel::TrArgs("noch %1 Beobachtungen n\xF6tig", {std::to_string(needed)});
}

// A mark's time as the student noted it: days, or the moment in UT in the real sky.
std::string TimeText(const MeasureState& measure, double t) {
  // Model times stay plain days; four decimals are steps of 0.0001 day, about 8.6 seconds.
  if (!measure.sky) return kernel::FormatFixed(t, 4);
  // In the real sky t counts days from skyEpoch on the TT scale, so the epoch is added first and
  // the sum turned into UT before it becomes a date.
  return sky::IsoText(sky::CivilFromJulianDay(sky::UTFromTT(measure.skyEpoch + t)));
}

// What the light adds at a mark by the student's fit, and by the fit's curve at t.
double Lateness(const MatchedMark& m, const MarksFit& fit, bool sky) {
  // Vanishing and reappearing have separate constants in fit.t0, index 0 and 1. m.event is
  // dereferenced below, so callers must skip marks without an eclipse first.
  const int kind = m.mark.kind == EventKind::EclipseStart ? 0 : 1;
  // In the sky the theory gives each eclipse's own emission time, so subtracting it and the
  // constant leaves the light's share. The model has no such need: there n whole periods are taken
  // off instead. Both results are days and compare directly with k times the distance.
  if (sky) return m.mark.tMarked - m.event->tEmitted - fit.t0[kind];
  return m.mark.tMarked - fit.t0[kind] - static_cast<double>(m.event->n) * fit.period;
}

// Plots each matched mark's lateness against its time, with the fitted curve k times D(t) through
// them. left, top, right and bottom enclose everything including title and axis numbers; the
// function narrows them step by step to the plot area itself.
void DrawOwnPlot(Surface& s, const std::vector<MatchedMark>& marks, const MarksFit& fit,
                 const MeasureState& measure, const ModelConstants& constants, int left, int top,
                 int right, int bottom, int lh, int cw) {
  const auto& pal = s.palette;
  const kernel::Font& font = kernel::DrawingFont(s);
  const char* title = kernel::Tr("Ihre Versp\xE4tung der Verfinsterungen (Tage)");
  kernel::SetTextAlign(s, 0, 2);
  kernel::TextAt(s, left, top, title, pal.LightGray);
  // What the marks and the line are, in their colours, at the title's right, or under it.
  const std::pair<const char*, int> keys[] = {{kernel::Tr("x verschwindet"), pal.LightCyan},
                                              {kernel::Tr("x taucht auf"), pal.Yellow},
                                              {kernel::Tr("Ihre Kurve k\xB7" "D(t)"), pal.LightRed}};
  int keysWidth = 0;
  // Each key is counted with a gap of two characters. If title, gap and keys exceed the width, the
  // keys move one line down and the plot area below shrinks with them.
  for (const auto& key : keys) keysWidth += kernel::TextWidth(font, key.first) + 2 * cw;
  if (kernel::TextWidth(font, title) + 2 * cw + keysWidth > right - left) top += lh;
  kernel::SetTextAlign(s, 2, 2);
  int keyRight = right;
  // Drawn from the right edge leftwards, last key first, so that they read in array order from
  // left to right.
  for (int i = 2; i >= 0; --i) {
    kernel::TextAt(s, keyRight, top, keys[i].first, keys[i].second);
    keyRight -= kernel::TextWidth(font, keys[i].first) + 2 * cw;
  }
  top += lh + lh / 2;
  // Room for two text lines under the axis: the end numbers start 4 pixels below it, the axis
  // label 9 pixels plus one line below. With lh = 16 the axis moves up 42 pixels and the label
  // starts 25 below it. The ten characters at the left hold the y numbers.
  bottom -= 2 * lh + 10;
  left += 10 * cw;
  if (right - left < 40 || bottom - top < 40) return;
  kernel::DrawLine(s, left, top, left, bottom + 1, pal.LightGray);
  kernel::DrawLine(s, left, bottom, right + 1, bottom, pal.LightGray);
  kernel::SetTextAlign(s, 1, 2);
  kernel::TextAt(s, (left + right) / 2, bottom + 9 + lh, kernel::Tr("Beobachtungszeit t (Tage)"),
                 pal.LightGray);
  // Without a valid fit there are no constants to reckon a lateness with, so the empty axes carry
  // the number of marks still needed.
  if (!fit.valid) {
    kernel::SetTextAlign(s, 1, 1);
    kernel::TextAt(s, (left + right) / 2, (top + bottom) / 2, NeededText(fit.needed), pal.LightRed);
    return;
  }
  // The sky's distance function takes a Julian day, hence the epoch; the model's takes the run's
  // time as it is.
  auto distance = [&](double t) {
    return measure.sky ? sky::EarthJupiterDistance(measure.skyEpoch + t) : EarthJupiterDistance(constants, t);
  };
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool first = true;
  for (const MatchedMark& m : marks) {
    if (!m.event) continue;
    const double x = m.mark.tMarked, y = Lateness(m, fit, measure.sky);
    const double c = fit.k * distance(x);
    x0 = first ? x : std::min(x0, x);
    x1 = first ? x : std::max(x1, x);
    // The curve's value at each mark widens the y range too, so a mark far from the curve does not
    // push the curve out of the window there.
    y0 = std::min(first ? y : y0, std::min(y, c));
    y1 = std::max(first ? y : y1, std::max(y, c));
    first = false;
  }
  // A single mark, or several at one moment, would give a window of no width; it becomes one day
  // wide.
  if (!(x1 - x0 > 1e-9)) x1 = x0 + 1;
  // The floor keeps the window's height above zero and the logarithm for the decimals finite.
  const double ySpread = std::max(y1 - y0, 1e-6);
  const double xPad = (x1 - x0) * 0.03;
  kernel::SetViewport(s, left + 1, right, top, bottom - 1);
  kernel::SetWorldWindow(s, x0 - xPad, x1 + xPad, y0 - ySpread * 0.1, y1 + ySpread * 0.1);
  // These read the surface's current mapping, so viewport and world window must be set before the
  // first call.
  auto sx = [&s](double x) { return kernel::WorldToScreenX(s, x); };
  auto sy = [&s](double y) { return kernel::WorldToScreenY(s, y); };
  // The x axis' ends and the y axis' ends as numbers: enough for a student to read the scale.
  kernel::SetTextAlign(s, 1, 2);
  kernel::TextAt(s, sx(x0), bottom + 4, kernel::FormatFixed(x0, 1), pal.LightGray);
  kernel::TextAt(s, sx(x1), bottom + 4, kernel::FormatFixed(x1, 1), pal.LightGray);
  kernel::SetTextAlign(s, 2, 1);
  // Enough decimals to show about a hundredth of the spread's leading digit: a spread of 0.012
  // days has floor(log10) = -2 and gets 4 decimals, one of 150 days gets 0.
  const int yDecimals = std::clamp(static_cast<int>(2 - std::floor(std::log10(ySpread))), 0, 6);
  kernel::TextAt(s, left - 4, sy(y0), kernel::FormatFixed(y0, yDecimals), pal.LightGray);
  kernel::TextAt(s, left - 4, sy(y1), kernel::FormatFixed(y1, yDecimals), pal.LightGray);
  // One straight piece for about every three pixels: 300 pixels give 100 pieces. Each starts where
  // the one before ended, so the curve has no gaps.
  const int samples = std::max(2, (right - left) / 3);
  for (int i = 1; i <= samples; ++i) {
    const double ta = x0 + (x1 - x0) * (i - 1) / samples, tb = x0 + (x1 - x0) * i / samples;
    kernel::DrawLine(s, sx(ta), sy(fit.k * distance(ta)), sx(tb), sy(fit.k * distance(tb)), pal.LightRed);
  }
  const int size = std::clamp(cw / 2, 2, 4);
  for (const MatchedMark& m : marks) {
    if (!m.event) continue;
    const int x = sx(m.mark.tMarked), y = sy(Lateness(m, fit, measure.sky));
    const int color = m.mark.kind == EventKind::EclipseStart ? pal.LightCyan : pal.Yellow;
    kernel::DrawLine(s, x - size, y - size, x + size + 1, y + size + 1, color);
    kernel::DrawLine(s, x - size, y + size, x + size + 1, y - size - 1, color);
  }
}

}  // namespace

std::string OwnResultLine(const MarksFit& fit) {
  if (!fit.valid) return kernel::TrArgs("Ihre Messung: %1", {NeededText(fit.needed)});
  return kernel::TrArgs("Ihre Messung: cSim = c/%1 \xB1 %2 (aus %3 Beobachtungen)",
                        {FactorText(fit.factor), FactorText(fit.factorError), std::to_string(fit.used)});
}

// Unlike OwnResultLine this puts the number of marks first, and gives it even when they yield no
// measurement.
std::string MarksResultLine(const MarksFit& fit) {
  if (!fit.valid)
    return kernel::TrArgs("Aus %1 Beobachtungen: keine Messung, %2",
                          {std::to_string(fit.used), NeededText(fit.needed)});
  return kernel::TrArgs("Aus %1 Beobachtungen: cSim = c/%2 \xB1 %3",
                        {std::to_string(fit.used), FactorText(fit.factor), FactorText(fit.factorError)});
}

// Draws the page from both ends: heading at the top, the two result lines at the bottom, then plot
// and table in the height left between them. The layout is settled before anything in the middle
// is drawn, because the plot's right and lower edges depend on the table's size.
void DrawMarksPage(Surface& s, const std::vector<MatchedMark>& marks, const MarksFit& fit,
                   const MeasureState& measure, const ModelConstants& constants, double lightSpeed,
                   bool prompt) {
  const auto& pal = s.palette;
  kernel::Canvas& canvas = s.canvas;
  const int w = canvas.width, h = canvas.height;
  const PageMetrics page = ClearMeasurementPage(s);
  const kernel::Font& font = page.font;
  const int lh = page.lh, cw = page.cw, margin = page.margin;

  kernel::SetTextAlign(s, 0, 2);
  kernel::TextAt(s, margin, margin, kernel::Tr("Ihre Messung aus Ihren Beobachtungen"), pal.White);
  int y = margin + lh;
  if (prompt) {
    kernel::TextAt(s, margin, y, kernel::Tr("\"w\": andere Seite, weiter mit beliebiger Taste"), pal.LightGray);
    y += lh;
  }
  // From the bottom: their result, the run's exact one.
  const int resultTop = h - margin - 2 * lh;
  kernel::TextAt(s, margin, resultTop, OwnResultLine(fit), fit.valid ? pal.LightGreen : pal.LightRed);
  kernel::TextAt(s, margin, resultTop + lh,
                 kernel::TrArgs("Genau: %1", {ResultLine(measure, lightSpeed)}), pal.LightGray);

  // The table beside the plot where the window is wide, under it where it is not.
  const char* heads[] = {kernel::Tr("Nr"), kernel::Tr("gesehen"), kernel::Tr("notiert"), kernel::Tr("genau"),
                         kernel::Tr("Fehler (min)")};
  const std::string sample = TimeText(measure, 9999.9999);
  const int timeWidth = std::max({kernel::TextWidth(font, sample), kernel::TextWidth(font, heads[2]),
                                  kernel::TextWidth(font, kernel::Tr("keine Verfinsterung"))});
  const int kindWidth = std::max({kernel::TextWidth(font, kernel::Tr("verschwindet")),
                                  kernel::TextWidth(font, kernel::Tr("taucht auf")),
                                  kernel::TextWidth(font, heads[1])});
  int widths[5] = {kernel::TextWidth(font, "000"), kindWidth, timeWidth, timeWidth,
                   kernel::TextWidth(font, heads[4])};
  int tableWidth = 0;
  for (int c = 0; c < 5; ++c) tableWidth += widths[c] + (c ? 2 * cw : 0);
  // The plot must keep at least 300 pixels or a third of the window. With w = 640 and margin = 10,
  // a table 320 wide leaves 300 and stands beside; one 400 wide leaves 220 and goes under.
  const bool beside = w - 2 * margin - tableWidth >= std::max(300, w / 3);
  const int plotTop = y + lh / 2;
  int tableLeft = margin, tableTop = plotTop, plotRight = w - margin - cw, plotBottom = resultTop - lh;
  int tableBottom = resultTop - lh;
  if (beside) {
    tableLeft = w - margin - tableWidth;
    plotRight = tableLeft - 3 * cw;
  } else {
    // Under the plot the table takes at most eight marks and its heading: 3 marks reserve 4 lines,
    // 20 marks reserve 9. The plot gives up this height.
    const int rowsRoom = std::min(static_cast<int>(marks.size()), 8) + 1;
    tableTop = resultTop - lh - rowsRoom * lh;
    plotBottom = tableTop - lh;
  }
  DrawOwnPlot(s, marks, fit, measure, constants, margin, plotTop, plotRight, plotBottom, lh, cw);

  int x[5];
  x[0] = tableLeft;
  for (int c = 1; c < 5; ++c) x[c] = x[c - 1] + widths[c - 1] + 2 * cw;
  // Number and error are right-aligned in their columns, the rest left-aligned. The alignment is
  // set for every cell because it is state of the surface that other drawing changes.
  auto cell = [&](int c, int row, const std::string& text, int color) {
    const bool number = c == 0 || c == 4;
    kernel::SetTextAlign(s, number ? 2 : 0, 2);
    kernel::TextAt(s, number ? x[c] + widths[c] : x[c], row, text, color);
  };
  for (int c = 0; c < 5; ++c) cell(c, tableTop, heads[c], pal.White);
  // The heading's line is taken off. The lower limit of 0 matters for the comparison below, where
  // a negative count cast to size_t would become huge.
  const int rows = std::max(0, (tableBottom - tableTop) / lh - 1);
  if (marks.empty()) {
    kernel::SetTextAlign(s, 0, 2);
    kernel::TextAt(s, tableLeft, tableTop + lh, kernel::Tr("noch keine Beobachtungen (Taste \"b\")"),
                   pal.LightGray);
  }
  // The newest marks when not all fit.
  const std::size_t firstShown = marks.size() > static_cast<std::size_t>(rows) ? marks.size() - rows : 0;
  // With 20 marks and 8 rows this starts at index 12 and shows marks 13 to 20 under their own
  // numbers, not renumbered from 1.
  for (std::size_t i = firstShown; i < marks.size(); ++i) {
    const MatchedMark& m = marks[i];
    const int row = tableTop + static_cast<int>(i - firstShown + 1) * lh;
    // A mark that matched no eclipse stays in the table, in red and without an error, though the
    // plot leaves it out.
    const int color = m.event ? pal.LightGray : pal.LightRed;
    cell(0, row, std::to_string(i + 1), color);
    cell(1, row, m.mark.kind == EventKind::EclipseStart ? kernel::Tr("verschwindet") : kernel::Tr("taucht auf"),
         color);
    cell(2, row, TimeText(measure, m.mark.tMarked), color);
    if (m.event) {
      // The exact time is when the Earth sees the event, not when the light left Io, since that is
      // what the student's time is held against.
      cell(3, row, TimeText(measure, m.event->tObserved), color);
      cell(4, row, kernel::FormatFixed(m.ErrorMinutes(), 1), color);
    } else {
      cell(3, row, kernel::Tr("keine Verfinsterung"), color);
    }
  }
  canvas.MarkAllDirty();
}

}  // namespace sim

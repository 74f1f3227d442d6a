// The eclipse series of a run, the event log and the measurement screen (key "m").
#include "simulation/presentation/measure.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "base/cp1252.h"
#include "kernel/drawing/draw.h"
#include "kernel/window/fenstergraf.h"
#include "base/ioerror.h"
#include "kernel/drawing/snapshot.h"
#include "simulation/physics/model.h"
#include "simulation/app/setup.h"

namespace sim {

MeasureState measure;

namespace {

struct EventLog {
  std::FILE* file = nullptr;
  std::string path;
  long complete = 0;    // bytes of whole rows written
  bool failed = false;  // a write failed; the log is closed
};
EventLog eventLog;

// Numbers in text: "." as decimal point, the last decimal rounded half away from zero.
std::string Fixed(double v, int decimals) {
  return kernel::FormatReal(v, decimals / 10.0);
}

void WriteLogRow(const IoEvent& e) {
  if (!eventLog.file) return;
  const std::string row = EventLogRow(e) + "\n";
  if (std::fwrite(row.data(), 1, row.size(), eventLog.file) != row.size() ||
      std::fflush(eventLog.file) != 0) {
    const int err = errno;
    // The file keeps only whole rows.
    if (ftruncate(fileno(eventLog.file), eventLog.complete) != 0) {
      // Nothing more to do: the error below is reported either way.
    }
    const std::string path = eventLog.path;
    CloseEventLog();
    eventLog.failed = true;
    // Reported once; the run and the measurement go on without the log.
    kernel::ReportError(kernel::IoErrorMessage(err, path));
    return;
  }
  eventLog.complete += static_cast<long>(row.size());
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
void DrawPlot(const PlotArea& a, const Measurement& m, int lineHeight) {
  const auto& pal = kernel::paletteState;
  const int startColor = pal.LightCyan, endColor = pal.Yellow, curveColor = pal.LightRed;
  const int axisColor = pal.LightGray, gridColor = pal.DarkGray;
  const std::vector<PlotPoint>& ev = measure.points;

  kernel::SetTextAlign(0, 0);
  kernel::TextAt(a.left, a.top - lineHeight / 2,
                 "Versp\xE4tung t - T0 - n\xB7P (Tage)", axisColor);
  if (!m.valid || ev.empty()) {
    kernel::DrawLine(a.left, a.top, a.left, a.bottom, axisColor);
    kernel::DrawLine(a.left, a.bottom, a.right, a.bottom, axisColor);
    kernel::SetTextAlign(1, 1);
    kernel::TextAt((a.left + a.right) / 2, (a.top + a.bottom) / 2, m.reason, axisColor);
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
    curve[static_cast<std::size_t>(i)] = m.k * EarthJupiterDistance(t);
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

  kernel::SetViewport(a.left, a.right, a.top, a.bottom);
  kernel::SetWorldWindow(x0, x1, y0, y1);
  auto sx = [](double x) { return kernel::WorldToScreenX(x); };
  auto sy = [](double y) { return kernel::WorldToScreenY(y); };

  // Grid and tick labels.
  const double xStep = NiceStep(x1 - x0, std::max(2, (a.right - a.left) / 110));
  const double yStep = NiceStep(y1 - y0, std::max(2, (a.bottom - a.top) / 60));
  const int xDecimals = DecimalsFor(xStep), yDecimals = DecimalsFor(yStep);
  kernel::SetTextAlign(1, 2);
  for (double x = std::ceil(x0 / xStep) * xStep; x <= x1; x += xStep) {
    const int px = sx(x);
    kernel::DrawLine(px, a.top, px, a.bottom, gridColor);
    kernel::DrawLine(px, a.bottom, px, a.bottom + 5, axisColor);
    kernel::TextAt(px, a.bottom + 7, Fixed(std::fabs(x) < xStep * 1e-9 ? 0 : x, xDecimals),
                   axisColor);
  }
  kernel::SetTextAlign(2, 1);
  for (double y = std::ceil(y0 / yStep) * yStep; y <= y1; y += yStep) {
    const int py = sy(y);
    kernel::DrawLine(a.left, py, a.right, py, gridColor);
    kernel::DrawLine(a.left - 5, py, a.left, py, axisColor);
    kernel::TextAt(a.left - 7, py, Fixed(std::fabs(y) < yStep * 1e-9 ? 0 : y, yDecimals),
                   axisColor);
  }
  kernel::DrawLine(a.left, a.top, a.left, a.bottom + 1, axisColor);
  kernel::DrawLine(a.left, a.bottom, a.right + 1, a.bottom, axisColor);
  kernel::SetTextAlign(1, 2);
  kernel::TextAt((a.left + a.right) / 2, a.bottom + 9 + lineHeight,
                 "Beobachtungszeit t (Tage)", axisColor);

  // Starts a little larger, so that an end on the same spot leaves them visible.
  for (const PlotPoint& e : ev) {
    const int color = e.start ? startColor : endColor;
    const int size = e.start ? 7 : 3;
    kernel::SetFillColor(255, color, color);
    kernel::FillBar(sx(e.tObserved) - size / 2, sy(lateness(e)) - size / 2, size, size);
  }

  // The curve over the points, so that it shows where they lie close together.
  for (int i = 1; i <= samples; ++i) {
    const double ta = x0 + xPad + (x1 - x0 - 2 * xPad) * (i - 1) / samples;
    const double tb = x0 + xPad + (x1 - x0 - 2 * xPad) * i / samples;
    kernel::DrawLine(sx(ta), sy(curve[static_cast<std::size_t>(i - 1)]), sx(tb),
                     sy(curve[static_cast<std::size_t>(i)]), curveColor);
  }
  // Legend, top right inside the plot.
  const char* labels[] = {"Verfinsterung Anfang", "Verfinsterung Ende", ("Vorhersage k\xB7" "D(t)")};
  int width = 0;
  for (const char* l : labels)
    width = std::max(width, kernel::TextWidth(kernel::DrawingFont(), l));
  const int boxW = width + 40, boxH = 3 * lineHeight + 10;
  const int bx = a.right - boxW - 8, by = a.top + 8;
  kernel::SetFillColor(255, pal.Black, axisColor);
  kernel::FillBar(bx, by, boxW, boxH);
  kernel::SetTextAlign(0, 1);
  for (int i = 0; i < 3; ++i) {
    const int cy = by + 5 + lineHeight * i + lineHeight / 2;
    if (i < 2) {
      const int color = i == 0 ? startColor : endColor;
      const int size = i == 0 ? 7 : 3;
      kernel::SetFillColor(255, color, color);
      kernel::FillBar(bx + 16 - size / 2, cy - size / 2, size, size);
    } else {
      kernel::DrawLine(bx + 6, cy, bx + 27, cy, curveColor);
    }
    kernel::TextAt(bx + 32, cy, labels[i], axisColor);
  }
}

}  // namespace

bool OpenEventLog(const std::string& path, std::string& error) {
  CloseEventLog();
  struct stat before {};
  const bool existed = lstat(path.c_str(), &before) == 0;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "Protokolldatei kann nicht angelegt werden: " + kernel::IoErrorMessage(errno, path);
    return false;
  }
  const std::string header = std::string(kEventLogHeader) + "\n";
  if (std::fwrite(header.data(), 1, header.size(), f) != header.size() || std::fflush(f) != 0) {
    error = "Protokolldatei kann nicht geschrieben werden: " + kernel::IoErrorMessage(errno, path);
    std::fclose(f);
    if (!existed) std::remove(path.c_str());  // never a file (or device) that was there before
    return false;
  }
  eventLog.file = f;
  eventLog.path = path;
  eventLog.complete = static_cast<long>(header.size());
  return true;
}

void CloseEventLog() {
  if (eventLog.file) std::fclose(eventLog.file);
  eventLog = {};
}

bool EventLogFailed() { return eventLog.failed; }

std::string EventLogRow(const IoEvent& e) {
  return std::string(EventKindName(e.kind)) + "," + std::to_string(e.n) + "," +
         Fixed(e.tObserved, 9) + "," + Fixed(e.tEmitted, 9) + "," + Fixed(e.distance, 9) + "," +
         Fixed(e.delay, 9);
}

void CollectStepEvents(double from, bool newRun) {
  if (newRun) {
    measure.fit = {};
    measure.points.clear();
    measure.pointStride = 1;
    measure.eclipsesSeen = 0;
    measure.recent.clear();
  }
  for (const IoEvent& e : FindEvents(from, model.SimTime)) {
    if (IsEclipse(e.kind)) {
      measure.fit.Add(e);
      const std::size_t index = measure.eclipsesSeen++;
      if (index % measure.pointStride == 0) {
        if (measure.points.size() == kMaxPlotPoints) {
          std::size_t kept = 0;
          for (std::size_t i = 0; i < measure.points.size(); i += 2)
            measure.points[kept++] = measure.points[i];
          measure.points.resize(kept);
          measure.pointStride *= 2;
        }
        if (index % measure.pointStride == 0)
          measure.points.push_back({e.tObserved, static_cast<std::int32_t>(e.n),
                                    e.kind == EventKind::EclipseStart});
      }
    }
    if (measure.recent.size() == kRecentEvents) measure.recent.erase(measure.recent.begin());
    measure.recent.push_back(e);
    WriteLogRow(e);
  }
}

Measurement CurrentMeasurement() { return measure.fit.Result(); }

std::string ResultLine() {
  const Measurement m = CurrentMeasurement();
  if (!m.valid) return m.reason;
  return "Gemessen aus " + std::to_string(m.eclipses) + " Verfinsterungen: cSim = c/" +
         Fixed(m.factor, 2) + " (eingestellt: c/" + setup.FactorText + ")";
}

void DrawMeasurementScreen(bool prompt) {
  const auto& pal = kernel::paletteState;
  kernel::Canvas& canvas = kernel::kernelState.canvas;
  const int w = canvas.width, h = canvas.height;
  kernel::SetTextBackground(-1);
  kernel::SetFillColor(255, pal.Black, pal.Black);
  kernel::FillBar(0, 0, w, h);

  const int lh = std::max(1, kernel::TextHeight(kernel::DrawingFont()));
  const int cw = std::max(1, kernel::TextWidth(kernel::DrawingFont(), "0"));
  const int margin = std::max(4, cw);
  const Measurement m = CurrentMeasurement();

  kernel::SetTextAlign(0, 2);
  kernel::TextAt(margin, margin, "Messung der Lichtgeschwindigkeit aus Ios Verfinsterungen",
                 pal.White);
  if (prompt) {
    kernel::SetTextAlign(2, 2);
    kernel::TextAt(w - margin, margin, "Weiter mit beliebiger Taste", pal.LightGray);
  }

  // From the bottom: the result line, the table of the last events, then the plot.
  const int resultTop = h - margin - lh;
  kernel::SetTextAlign(0, 2);
  kernel::TextAt(margin, resultTop, ResultLine(), m.valid ? pal.LightGreen : pal.LightRed);

  const int rows = static_cast<int>(measure.recent.size());
  const int tableTop = resultTop - lh / 2 - (rows + 2) * lh;
  // The kind left-aligned, the numbers right-aligned under their heads.
  const int kindLeft = margin;
  const int rights[] = {margin + 28 * cw, margin + 52 * cw, margin + 74 * cw};
  const char* heads[] = {"n", "t beobachtet (Tage)", "Verz\xF6gerung (Tage)"};
  kernel::TextAt(kindLeft, tableTop, "Ereignis", pal.White);
  kernel::SetTextAlign(2, 2);
  for (int c = 0; c < 3; ++c) kernel::TextAt(rights[c], tableTop, heads[c], pal.White);
  for (int i = 0; i < rows; ++i) {
    const IoEvent& e = measure.recent[static_cast<std::size_t>(rows - 1 - i)];  // newest first
    const int y = tableTop + (i + 1) * lh + lh / 4;
    kernel::SetTextAlign(0, 2);
    kernel::TextAt(kindLeft, y, GermanKindName(e.kind), pal.LightGray);
    kernel::SetTextAlign(2, 2);
    kernel::TextAt(rights[0], y, std::to_string(e.n), pal.LightGray);
    kernel::TextAt(rights[1], y, Fixed(e.tObserved, 5), pal.LightGray);
    kernel::TextAt(rights[2], y, Fixed(e.delay, 5), pal.LightGray);
  }
  if (rows == 0) {
    kernel::SetTextAlign(0, 2);
    kernel::TextAt(kindLeft, tableTop + lh + lh / 4, "noch keine Ereignisse", pal.LightGray);
  }

  const PlotArea area{margin + 11 * cw, margin + 3 * lh, w - margin - 2 * cw,
                      tableTop - 3 * lh - 10};
  if (area.right - area.left >= 80 && area.bottom - area.top >= 60) DrawPlot(area, m, lh);
  canvas.MarkAllDirty();
}

void ShowMeasurementScreen() {
  measure.savedCanvas = kernel::kernelState.canvas;
  measure.savedWorld = kernel::worldState;
  measure.savedText = kernel::textState;
  measure.savedFillColor = kernel::paletteState.FillColor;
  measure.savedOutlineColor = kernel::paletteState.OutlineColor;
  measure.savedOutlineStyle = kernel::paletteState.OutlineStyle;
  measure.screenShown = true;
  DrawMeasurementScreen(true);
}

void CloseMeasurementScreen() {
  kernel::Canvas& canvas = kernel::kernelState.canvas;
  // A client area that changed size meanwhile keeps what overlaps.
  if (measure.savedCanvas.width != canvas.width || measure.savedCanvas.height != canvas.height)
    measure.savedCanvas.Resize(canvas.width, canvas.height,
                               kernel::PaletteColor(kernel::paletteState.Black));
  canvas = std::move(measure.savedCanvas);
  measure.savedCanvas = {};
  canvas.MarkAllDirty();
  kernel::worldState = measure.savedWorld;
  kernel::textState = measure.savedText;
  kernel::paletteState.FillColor = measure.savedFillColor;
  kernel::paletteState.OutlineColor = measure.savedOutlineColor;
  kernel::paletteState.OutlineStyle = measure.savedOutlineStyle;
  measure.screenShown = false;
}

int ReportMeasurement(const std::string& plotFile) {
  const std::string line = kernel::Cp1252ToUtf8(ResultLine()) + "\n";
  std::fputs(line.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "Io: Das Ergebnis kann nicht ausgegeben werden\n");
    return 1;
  }
  if (plotFile.empty()) return 0;
  try {
    DrawMeasurementScreen(false);
    kernel::SaveScreenGif(plotFile, 0, 0, kernel::MaxX(), kernel::MaxY());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Io: %s\n", kernel::Cp1252ToUtf8(e.what()).c_str());
    return 1;
  }
  return 0;
}

}  // namespace sim

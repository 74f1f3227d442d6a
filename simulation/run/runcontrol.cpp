// The run loop: pacing, keys, snapshots, films, restarts and the simulation step.
#include "simulation/run/runcontrol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/ioerror.h"
#include "base/numbers.h"
#include "kernel/drawing/palette.h"
#include "base/translate.h"
#include "simulation/physics/model.h"
#include "simulation/physics/sky.h"
#include "simulation/presentation/key_table.h"
#include "simulation/presentation/measure.h"
#include "simulation/presentation/marks_page.h"
#include "simulation/run/eventlog.h"
#include "simulation/run/observations.h"
#include "base/translate.h"

namespace sim {

namespace {

// The notices the run lays over the picture.
const char* const kRecordingNotice = "recording";
const char* const kSnapshotNotice = "snapshot";
const char* const kInfoNotice = "info";
const char* const kSkyEndNotice = "sky-end";
constexpr std::int64_t kSkyEndNoticeMicros = 4000000;
constexpr std::int64_t kSnapshotNoticeMicros = 2'000'000;
constexpr kernel::Color kRecordingColor = kernel::MakeColor(255, 96, 96);

// Calls the start hook, never nested: ticks that come while its dialog is open skip it.
void CallStartProc(Simulation& s, kernel::Kernel& k) {
  if (s.run.InStart || !k.StartProc) return;
  struct Guard {
    RunState& run;
    explicit Guard(RunState& r) : run(r) { run.InStart = true; }
    ~Guard() { run.InStart = false; }
  } guard(s.run);
  k.StartProc();
}

bool RunIsLive(const Simulation& s, const kernel::Kernel& k) { return k.Started && !s.run.Aborted; }

// Short number texts for the information line: `digits` significant digits, as %g.
std::string Significant(double v, int digits) { return kernel::FormatGeneral(v, digits); }

// The day to as many decimals as the time step shows (at most 9): each step moves it. Never
// more than the day's own precision holds: far out, digits past it are rounding noise.
std::string DayText(double day, double timeStep) {
  const std::string step = Significant(std::fabs(timeStep), 3);
  int decimals = 0;
  const std::size_t e = step.find('e'), dot = step.find('.');
  if (e != std::string::npos) {
    // "e-05", "e+07": the sign, then the exponent's digits.
    int exponent = 0;
    std::from_chars(step.data() + e + 2, step.data() + step.size(), exponent);
    if (step[e + 1] == '-') exponent = -exponent;
    decimals = std::clamp(2 - exponent, 0, 9);
  } else if (dot != std::string::npos) {
    decimals = std::min(static_cast<int>(step.size() - dot - 1), 9);
  }
  const double magnitude = std::fabs(day);
  if (std::isfinite(magnitude) && magnitude > 0) {
    const double ulp = std::nextafter(magnitude, HUGE_VAL) - magnitude;
    decimals = std::min(decimals, std::max(0, static_cast<int>(std::floor(-std::log10(ulp)))));
  }
  return kernel::FormatFixedEven(day, decimals);
}

// The notices follow the run: the recording while it lasts, the information line while
// "i" has it on and a run is under way; the measurement screen's title stands where the
// line would. Nobody looks at a batch run.
void UpdateNotices(const Simulation& s, kernel::Kernel& k) {
  if (s.options.batch) return;
  if (kernel::Recording(k))
    kernel::ShowNotice(k, kRecordingNotice, k.recorder.caption, 0, kRecordingColor);
  else
    kernel::HideNotice(k, kRecordingNotice);
  if (s.scene.Shown.Info && RunIsLive(s, k) && !s.measure.screenShown)
    kernel::ShowNotice(k, kInfoNotice, InformationLine(s, k));
  else
    kernel::HideNotice(k, kInfoNotice);
}

// The end of every step, drawn or not: the same sum, so both runs meet the same events. A batch
// run's last step ends exactly at its days; a sky run stops at the ends of its theories' span.
void AdvanceTime(Simulation& s) {
  ModelState& m = s.model;
  m.FirstStep = false;
  s.run.CurrentKey = 0;
  double next = m.Direction * m.TimeStep + m.SimTime;
  if (s.options.batch && s.options.days > 0 && std::fabs(next) > s.options.days)
    next = std::copysign(s.options.days, next);
  s.run.AtSkyEnd = false;
  if (m.Sky) {
    const double first = sky::FirstSkyMoment() - m.SkyEpoch, last = sky::LastSkyMoment() - m.SkyEpoch;
    if (next >= last || next <= first) {
      next = std::clamp(next, first, last);
      s.run.AtSkyEnd = true;
    }
  }
  m.SimTime = next;
}

}  // namespace

bool TimeStepInBounds(double timeStep) {
  const double a = std::fabs(timeStep);
  return std::isfinite(a) && a >= kMinTimeStep && a <= kMaxTimeStep;
}

std::string SnapshotFileName(const std::string& baseName, std::int32_t n) {
  std::string digits = std::to_string(n);
  if (n >= 0 && n < 10) digits.insert(0, "0");
  return baseName + digits + ".gif";
}

void PauseOn(Simulation& s, kernel::Kernel& k) {
  k.StatusText = kernel::Tr("Pausenanfang");
  s.run.Paused = true;
}

void PauseOff(Simulation& s, kernel::Kernel& k) {
  s.run.Paused = false;
  k.StatusText = kernel::Tr(kKeyHelp);
}

void TakeSnapshot(Simulation& s, kernel::Kernel& k) {
  if (s.run.SnapshotCount == std::numeric_limits<std::int32_t>::max())
    throw kernel::IoError(kernel::Tr("Keine weiteren Schnappschuss-Nummern frei"));
  // The number is used up even when the file cannot be written.
  ++s.run.SnapshotCount;
  const std::string name = SnapshotFileName(s.setup.ProgramBaseName, s.run.SnapshotCount);
  // Numbers start afresh with each program run: a file of an earlier one is replaced, and the
  // notice says so.
  struct stat before {};
  const bool replaces = ::stat(name.c_str(), &before) == 0 && S_ISREG(before.st_mode);
  kernel::SaveScreenGif(k, name, 0, 0, k.surface.MaxX(), k.surface.MaxY());
  kernel::ShowNotice(k, kSnapshotNotice,
                     replaces ? kernel::TrArgs("%1 ersetzt", {name}) : kernel::TrArgs("%1 gespeichert", {name}),
                     kSnapshotNoticeMicros);
}

std::string InformationLine(const Simulation& s, const kernel::Kernel& k) {
  const ModelState& m = s.model;
  const std::string step = Significant(m.TimeStep, 3);
  // The day of the picture, which the time has already left for the next step.
  std::string line = kernel::TrArgs("Tag %1", {DayText(s.run.ShownDay, m.TimeStep)});
  line += "   " + kernel::TrArgs("Bildpause %1 ms", {std::to_string(s.run.FrameDelay)});
  line += "   " + (m.TimeStep == 1 ? kernel::TrArgs("Zeitschritt %1 Tag", {step})
                                   : kernel::TrArgs("Zeitschritt %1 Tage", {step}));
  line += "   ";
  line += m.Direction < 0 ? kernel::Tr("r\xFC" "ckw\xE4" "rts") : kernel::Tr("vorw\xE4" "rts");
  line += "   ";
  line += kernel::Recording(k) ? k.recorder.caption : std::string(kernel::Tr("keine Aufnahme"));
  const std::string clock = SimulatedClockText(s);
  if (!clock.empty()) line += "   " + clock;
  return line;
}

void ToggleRecording(Simulation& s, kernel::Kernel& k) {
  if (kernel::Recording(k)) {
    kernel::StopRecording(k);
    return;
  }
  // The next number whose file is not there yet: films are not overwritten.
  std::int32_t n = s.run.FilmCount;
  std::string path;
  do {
    if (n == std::numeric_limits<std::int32_t>::max())
      throw kernel::IoError(kernel::Tr("Keine weiteren Film-Nummern frei"));
    ++n;
    path = SnapshotFileName(s.setup.ProgramBaseName + "Film", n);
  } while (::access(path.c_str(), F_OK) == 0);
  s.run.FilmCount = n;
  kernel::StartRecording(k, path);
}

void FinishRecording(kernel::Kernel& k) {
  try {
    kernel::StopRecording(k);
  } catch (const std::exception& e) {
    kernel::ReportError(k, e.what());
  }
}

kernel::Surface MeasurementPicture(const Simulation& s, const kernel::Kernel& k, bool prompt) {
  // The main window's size, palette and fonts; its drawing settings stay its own.
  kernel::Surface picture = k.surface;
  if (s.observations.ownPage)
    DrawMarksPage(picture, s.observations.marks, FitObservations(s), s.measure, s.model,
                  s.model.LightSpeed, prompt);
  else
    DrawMeasurementScreen(picture, s.measure, s.model, s.model.LightSpeed, prompt);
  return picture;
}

void DrawMeasurementOnWindow(Simulation& s, kernel::Kernel& k) {
  kernel::Surface picture = MeasurementPicture(s, k, true);
  k.surface.canvas = std::move(picture.canvas);
  k.surface.canvas.MarkAllDirty();
  s.run.MeasureWidth = k.surface.canvas.width;
  s.run.MeasureHeight = k.surface.canvas.height;
}

void ShowMeasurementScreen(Simulation& s, kernel::Kernel& k) {
  kernel::Surface picture = MeasurementPicture(s, k, true);
  s.measure.savedCanvas = std::move(k.surface.canvas);
  k.surface.canvas = std::move(picture.canvas);
  k.surface.canvas.MarkAllDirty();
  s.run.MeasureWidth = k.surface.canvas.width;
  s.run.MeasureHeight = k.surface.canvas.height;
  s.measure.screenShown = true;
}

void CloseMeasurementScreen(Simulation& s, kernel::Kernel& k) {
  kernel::Canvas& canvas = k.surface.canvas;
  kernel::Canvas& saved = s.measure.savedCanvas;
  // A client area that changed size meanwhile keeps what overlaps.
  if (saved.width != canvas.width || saved.height != canvas.height)
    saved.Resize(canvas.width, canvas.height,
                 kernel::PaletteColor(k.surface, k.surface.palette.Black));
  canvas = std::move(saved);
  saved = {};
  canvas.MarkAllDirty();
  s.measure.screenShown = false;
}

bool ApplyKey(Simulation& s, kernel::Kernel& k, int key) {
  RunState& run = s.run;
  ModelState& model = s.model;
  const RunKey* runKey = FindRunKey(key);
  if (!runKey) return true;
  switch (runKey->action) {
    case KeyAction::Slower:
      if (run.FrameDelay <= kMaxFrameDelay / 2) run.FrameDelay *= 2;
      break;
    case KeyAction::Faster:
      if (run.FrameDelay > kMinFrameDelay) run.FrameDelay /= 2;
      break;
    case KeyAction::Finer:
      if (TimeStepInBounds(model.TimeStep * 0.5)) model.TimeStep *= 0.5;
      break;
    case KeyAction::Coarser:
      if (TimeStepInBounds(model.TimeStep * 2)) model.TimeStep *= 2;
      break;
    case KeyAction::NewRun:
      FinishRecording(k);
      SaveProtocolAtEnd(s, k);
      run.Aborted = true;
      k.StatusText = kernel::Tr("Abbruch");
      CallStartProc(s, k);
      // A start that did not complete is retried by the next tick.
      return RunIsLive(s, k);
    case KeyAction::Forwards:
      model.Direction = 1;
      break;
    case KeyAction::Backwards:
      model.Direction = -1;
      break;
    case KeyAction::SingleStep:
      run.SingleStep = !run.SingleStep;
      break;
    case KeyAction::Pause:
      PauseOn(s, k);
      break;
    case KeyAction::Snapshot:
      TakeSnapshot(s, k);
      break;
    case KeyAction::Record:
      ToggleRecording(s, k);
      break;
    case KeyAction::Switch:
      s.scene.Shown.*runKey->flips = !(s.scene.Shown.*runKey->flips);
      break;
    case KeyAction::Measure:
    case KeyAction::OwnMeasure:
      // The run stands still behind the screen until a key closes it.
      s.observations.ownPage = runKey->action == KeyAction::OwnMeasure;
      ShowMeasurementScreen(s, k);
      run.CurrentKey = 0;
      return false;
    case KeyAction::Mark:
      MarkObservation(s, k);
      break;
    case KeyAction::TakeBackMark:
      TakeBackMark(s, k);
      break;
    case KeyAction::SaveMarks:
      SaveProtocol(s, k);
      break;
    case KeyAction::Step:
    case KeyAction::EndProgram:
      break;
  }
  return true;
}

namespace {

// The fixed frame at the window's size, with the real sky's orbits.
void DrawRunFrame(Simulation& s, kernel::Kernel& k) {
  ModelState& m = s.model;
  const FrameView view{m.CoRotating, m.ShowTrue, m.ShowPerceived, s.setup.FactorText, m.Sky};
  DrawFrame(k.surface, s.scene, view);
  // The real sky's orbits, one revolution of each from the run's start.
  for (std::vector<ScreenPoint>& orbit : s.scene.SkyOrbits) orbit.clear();
  if (m.Sky && !m.CoRotating) {
    constexpr int kPoints = 240;
    const double years[2] = {365.25636, 4332.59};
    for (int body = 0; body < 2; ++body)
      for (int i = 0; i <= kPoints; ++i) {
        const double t = m.SkyEpoch + years[body] * i / kPoints;
        const sky::Vec3 p = body == 0 ? sky::EarthPosition(t) : sky::JupiterPosition(t);
        s.scene.SkyOrbits[body].push_back(ToScreen(k.surface, p.x, p.y));
      }
  }
}

// The bodies at m.SimTime drawn on the main window (erasing their last places unless
// m.FirstStep), the telescope rows, and every text they touched drawn again; whether Io
// shows in the perceived row.
bool DrawStep(Simulation& s, kernel::Kernel& k, ModelState& m) {
  SceneState& scene = s.scene;
  kernel::Surface& surface = k.surface;
  const Evaluation real = ComputeBodies(m, false);
  ApplyEvaluation(m, real, false);

  if (!m.FirstStep) {
    s.run.ShownRatio = real.RelVelocity / m.LightSpeed;
    s.run.RatioShown = true;
    ShowVelocityRatio(surface, scene, s.run.ShownRatio);
  }
  PlaceBodies(surface, scene, m, real);
  if (m.Sky) {
    const double ut = sky::UTFromTT(m.SkyEpoch + m.SimTime);
    ShowSkyTime(surface, scene,
                kernel::TrArgs("%1 UT", {sky::MinuteText(sky::CivilFromJulianDay(ut))}));
  }

  if (!m.TelescopeOnly) UpdateScene(surface, scene, m);

  const MoonSeen& trueIo = real.Moons[kIo];
  if (m.ShowTrue) {
    DrawTelescopeStrip(surface, scene, m, 0, scene.PrevDiscScaleTrue, real.DiscScale,
                       scene.PrevVisibleTrue, trueIo.Visible, scene.TelescopeIoXTrue,
                       trueIo.OccultAngle);
    scene.PrevInShadowTrue = trueIo.InShadow;
    scene.PrevVisibleTrue = trueIo.Visible;
    scene.PrevDiscScaleTrue = real.DiscScale;
  }

  // Takes the true delay, so it comes after the true evaluation is applied.
  const Evaluation seen = ComputeBodies(m, true);
  ApplyEvaluation(m, seen, true);
  const MoonSeen& seenIo = seen.Moons[kIo];

  if (m.ShowPerceived) {
    DrawTelescopeStrip(surface, scene, m, 1, scene.PrevDiscScalePerceived, seen.DiscScale,
                       scene.PrevVisiblePerceived, seenIo.Visible, scene.TelescopeIoXPerceived,
                       seenIo.OccultAngle);
    scene.PrevVisiblePerceived = seenIo.Visible;
    scene.PrevDiscScalePerceived = seen.DiscScale;
  }
  RestoreTexts(surface, scene);
  return seenIo.Visible;
}

}  // namespace

void BeginRun(Simulation& s, kernel::Kernel& k) {
  ModelState& m = s.model;
  DrawRunFrame(s, k);
  ResetObservations(s.observations);
  s.run.SingleStep = false;
  s.run.StepDrawn = false;
  s.run.RatioShown = false;
  s.run.ShownDay = m.SimTime;
  m.FirstStep = true;
  m.Direction = 1;
}

void SimulationStep(Simulation& s, kernel::Kernel& k) {
  ModelState& m = s.model;
  s.run.StepDrawn = true;
  const bool ioSeen = DrawStep(s, k, m);
  TrackPerceivedRow(s.observations, m.SimTime, ioSeen, m.Direction);
  s.run.ShownDay = m.SimTime;
  AdvanceTime(s);
}

void FitToWindow(Simulation& s, kernel::Kernel& k) {
  const kernel::Canvas& canvas = k.surface.canvas;
  if (canvas.width == s.scene.FrameWidth && canvas.height == s.scene.FrameHeight) return;
  DrawRunFrame(s, k);
  if (!s.run.StepDrawn) return;
  // The step the picture showed, drawn as a run's first one; the model goes on untouched.
  ModelState shown = s.model;
  shown.SimTime = s.run.ShownDay;
  shown.FirstStep = true;
  DrawStep(s, k, shown);
  if (s.run.RatioShown) ShowVelocityRatio(k.surface, s.scene, s.run.ShownRatio);
}

namespace {

void RunTick(Simulation& s, kernel::Kernel& k) {
  RunState& run = s.run;
  // A restart whose start returned without completing is taken up again here.
  if (!k.Started || run.Aborted) CallStartProc(s, k);
  if (!RunIsLive(s, k)) return;
  if (s.measure.screenShown) {
    // The screen at the window's new size.
    const kernel::Canvas& canvas = k.surface.canvas;
    if (canvas.width != run.MeasureWidth || canvas.height != run.MeasureHeight)
      DrawMeasurementOnWindow(s, k);
    if (kernel::KeyWaiting(k)) {
      const RunKey* key = FindRunKey(kernel::TakeKey(k));
      CloseMeasurementScreen(s, k);
      // Its page key turns to the other page; any other key returns to the run.
      if (key && key->action == KeyAction::OwnMeasure) {
        s.observations.ownPage = !s.observations.ownPage;
        ShowMeasurementScreen(s, k);
      } else {
        FitToWindow(s, k);
      }
    }
    return;
  }
  FitToWindow(s, k);
  if (kernel::KeyWaiting(k) && run.Paused) {
    PauseOff(s, k);
    kernel::TakeKey(k);
  }
  if (run.Paused) return;
  if (run.SingleStep && !kernel::KeyWaiting(k)) return;
  run.CurrentKey = kernel::TakeKey(k);
  const std::int32_t waited = run.FrameDelay;
  kernel::WaitMilliseconds(k, run.FrameDelay);
  if (!ApplyKey(s, k, run.CurrentKey)) return;
  const double stepFrom = s.model.SimTime;
  const bool newRun = s.model.FirstStep;
  SimulationStep(s, k);
  CollectStepEvents(s.measure, s.log, k, s.model, stepFrom, newRun);
  // The sky ends with its theories: the run waits there, and says so, until the time turns back.
  if (run.AtSkyEnd && !s.options.batch) {
    const bool future = s.model.Direction > 0;
    kernel::ShowNotice(k, kSkyEndNotice,
                       future ? kernel::TrArgs("Der Himmel reicht bis %1", {sky::LastSkyDateText()})
                              : kernel::TrArgs("Der Himmel beginnt am %1", {sky::FirstSkyDateText()}),
                       kSkyEndNoticeMicros, kernel::MakeColor(255, 255, 85));
    PauseOn(s, k);
  }
  // A batch run with --record films from its first step on.
  if (s.options.batch && !s.options.recordFile.empty() && !run.BatchRecordingStarted) {
    run.BatchRecordingStarted = true;
    kernel::StartRecording(k, s.options.recordFile);
  }
  kernel::RecordStep(k, waited);
}

}  // namespace

void RunStep(Simulation& s, kernel::Kernel& k) {
  RunTick(s, k);
  UpdateNotices(s, k);
}

void ComputeStep(Simulation& s, kernel::Kernel& k) {
  if (!k.Started || s.run.Aborted) CallStartProc(s, k);
  if (!RunIsLive(s, k)) return;
  const double stepFrom = s.model.SimTime;
  const bool newRun = s.model.FirstStep;
  AdvanceTime(s);
  CollectStepEvents(s.measure, s.log, k, s.model, stepFrom, newRun);
}

}  // namespace sim

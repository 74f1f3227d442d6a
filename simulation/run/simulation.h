// The simulation's state, one object per program run: the program creates it and hands it
// (or the parts a function needs) down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulation/physics/model.h"
#include "simulation/presentation/measure.h"
#include "simulation/presentation/scene.h"
#include "simulation/run/eventlog.h"
#include "simulation/run/observation_state.h"

namespace sim {

// The command line's options (parsed by ParseCommandLine).
struct Options {
  std::string parameterFile;        // the first argument not starting with '-'; empty: none
  bool batch = false;               // --batch: no window, a run of --days days
  double days = 0;                  // --days N, > 0
  int width = 1280, height = 1024;  // --size WxH of the batch run's screen
  std::string logFile;              // --log FILE.csv: every event as a CSV row
  std::string plotFile;             // --plot FILE.gif: the measurement screen after a batch run
  std::string recordFile;           // --record FILE.gif: a batch run as an animated GIF
  std::string language;             // --lang CODE: the texts' language (main sets LANGUAGE)
  std::string skyDate;              // --sky DATE: the real sky from that date on; empty: none
  double skyStart = 0;              // its Julian day (UT)
  int scale = 1;                    // --scale N: the window shows each pixel N x N
  std::string marksFile;            // --marks FILE.csv: a protocol checked after a batch run
};

// What a run starts with until the user changes it: its pace and time step, and the answers
// the questions offer before the first is given.
struct RunDefaults {
  std::int32_t frameDelay = 32;  // ms
  double timeStep = 0.1;         // days
  const char* factorText = "1";
  char telescopeOnly = 'n';
  char showTrue = 'j';
  char showPerceived = 'j';
  char inertial = 'n';
};
inline constexpr RunDefaults kRunDefaults{};

// Pacing, keys and numbering of a run.
struct RunState {
  std::int32_t FrameDelay = kRunDefaults.frameDelay;
  int CurrentKey = 0;
  bool SingleStep = false;
  bool Paused = false;
  bool Aborted = false;
  std::int32_t SnapshotCount = 0;
  std::int32_t FilmCount = 0;  // the number of the last film started
  bool BatchRecordingStarted = false;  // --record: tried once, at the batch run's first step
  bool InStart = false;  // a StartProc call of RunStep is under way (nested ticks skip it)
  double ShownDay = 0;   // the time of the picture on the screen: the step drawn last
  // Whether a step is on the picture (its time is ShownDay), and the velocity ratio written,
  // so a window of another size can be drawn anew as it was.
  bool StepDrawn = false;
  bool RatioShown = false;
  double ShownRatio = 0;
  // The size the measurement screen was drawn at.
  int MeasureWidth = 0, MeasureHeight = 0;
  bool AtSkyEnd = false;  // the last step stopped at the first or last moment of the sky
};

// The answers and names that set-up keeps from run to run.
struct SetupState {
  bool ProgramInitialised = false;
  bool ParamsFromFile = false;
  std::string ProgramFolder;
  std::string ProgramBaseName;
  std::string FactorText = kRunDefaults.factorText;
  char AnswerTelescopeOnly = kRunDefaults.telescopeOnly;
  char AnswerShowTrue = kRunDefaults.showTrue;
  char AnswerShowPerceived = kRunDefaults.showPerceived;
  char AnswerInertial = kRunDefaults.inertial;
  std::vector<std::string> args;  // command-line arguments after the program path
};

struct Simulation {
  Simulation() = default;
  ~Simulation() { CloseEventLog(log); }
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  ModelState model;
  SceneState scene;
  RunState run;
  MeasureState measure;
  ObservationState observations;
  SetupState setup;
  Options options;
  EventLog log;  // opened before the program starts, kept across restarts
};

}  // namespace sim

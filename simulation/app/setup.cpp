// The start of every run: one-time initialisation, parameter file, questions, frame.
#include "simulation/app/setup.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/executable.h"
#include "base/ioerror.h"
#include "base/numbers.h"
#include "base/textfile.h"
#include "kernel/drawing/palette.h"
#include "kernel/drawing/text.h"
#include "kernel/window/eingabe.h"
#include "simulation/physics/model.h"
#include "simulation/physics/sky.h"
#include "simulation/presentation/scene.h"
#include "simulation/run/observations.h"
#include "simulation/run/runcontrol.h"
#include "base/translate.h"

namespace sim {

namespace {

bool IsYes(char c) { return c == 'j' || c == 'J'; }

// A parameter file answers yes with j or y in every language, so a file written for one
// language's questions means the same in all.
char FileAnswer(char c) {
  if (c == 'y') return 'j';
  if (c == 'Y') return 'J';
  return c;
}

// The letter that answers yes in the user's language: the dialog's questions say (y/n) in English
// and take y as well as j. Parameter files keep j whatever the language.
char YesLetter() {
  // TRANSLATORS: the letter that answers yes to the questions that end in "(j/n) ?".
  const char* letter = kernel::Tr("j");
  return letter[0] != '\0' ? letter[0] : 'j';
}

bool IsDialogYes(char c) {
  const char yes = YesLetter();
  return IsYes(c) || c == yes || (c >= 'a' && c <= 'z' && c - 'a' + 'A' == yes) ||
         (yes >= 'a' && yes <= 'z' && c == yes - 'a' + 'A');
}

// Asks a yes/no question; the previous answer is offered in the user's language.
void AskYesNo(kernel::Kernel& k, const char* german, char& answer) {
  if (IsYes(answer) && YesLetter() != 'j') answer = YesLetter();
  kernel::AskChar(k.dialog, kernel::Tr(german), answer);
}

// A bound of the factor as the texts give it: 0.001, 1000, 100000.
std::string BoundText(double v) { return kernel::FormatGeneral(v, 12); }

// Why a factor cannot be used (a sentence to show), or empty: a factor of 0 or below would make
// light arrive before it leaves; the bounds keep the screen's figures meaningful, and in the
// real sky the Earth must never outrun the light.
std::string FactorRefusal(const Simulation& s, double factor) {
  if (!(factor > 0)) return kernel::Tr("Der Faktor muss gr\xF6\xDF" "er als 0 sein");
  if (factor < kMinFactor) return kernel::TrArgs("Der Faktor muss mindestens %1 sein", {BoundText(kMinFactor)});
  const bool sky = !s.options.skyDate.empty();
  const double most = sky ? sky::kMaxSkyFactor : kMaxFactor;
  if (factor > most)
    return sky ? kernel::TrArgs("Am wirklichen Himmel darf der Faktor h\xF6" "chstens %1 sein", {BoundText(most)})
               : kernel::TrArgs("Der Faktor darf h\xF6" "chstens %1 sein", {BoundText(most)});
  return {};
}

// The reduced light speed of a factor the run accepts; the model's or the real sky's.
bool LightSpeedFor(const Simulation& s, double factor, double& lightSpeed) {
  if (!FactorRefusal(s, factor).empty()) return false;
  lightSpeed = (s.options.skyDate.empty() ? kLightSpeedC : sky::kLightSpeed) / factor;
  return true;
}

// Where an installed program keeps its data: <prefix>/share/io/ beside <prefix>/bin/.
std::string InstalledDataFolder(const std::string& programFolder) {
  return programFolder + "../share/io/";
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A folder cannot be read as a file, and a device might never end.
void CheckReadable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;  // reading it names the error
  if (S_ISDIR(st.st_mode))
    throw kernel::IoError(kernel::TrArgs("Parameterdatei ist ein Ordner: %1", {kernel::FileNameText(path)}));
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
    throw kernel::IoError(kernel::TrArgs("Parameterdatei ist ein Ger\xE4t, keine Datei: %1",
                                         {kernel::FileNameText(path)}));
}

std::string ExecutablePath(const kernel::Kernel& k) {
  if (!k.exePath.empty()) return k.exePath;
  return k.backend ? k.backend->ExecutablePath() : std::string();
}

// The factor rounded to a whole number, halves away from zero, without decimals. A factor
// that rounds to 0 is shown as it is: "c/0" would state a plainly wrong speed, and as the
// next default answer it would be refused.
std::string FactorTextOf(double v) {
  return std::round(v) == 0 ? kernel::ShortestReal(v) : kernel::FormatFixed(v, 0);
}

// Reads the parameter file in order, line by line, as a text-file reader would.
class ParameterReader {
 public:
  ParameterReader(std::vector<std::string> lines, std::string fileName)
      : lines_(std::move(lines)), file_(std::move(fileName)) {}

  // A number: skips blanks and control characters across lines, ends at the next one, and
  // skips the rest of its line.
  double Number() {
    while (line_ < lines_.size()) {
      const std::string& s = lines_[line_];
      while (pos_ < s.size() && IsSeparator(s[pos_])) ++pos_;
      if (pos_ < s.size()) break;
      NextLine();
    }
    if (line_ >= lines_.size())
      throw kernel::IoError(kernel::TrArgs("Datei endet vor der Zahl in Zeile %1: %2",
                                           {std::to_string(line_ + 1), file_}));
    const std::string& s = lines_[line_];
    std::size_t end = pos_;
    while (end < s.size() && !IsSeparator(s[end])) ++end;
    token_ = s.substr(pos_, end - pos_);
    numberLine_ = line_ + 1;
    double value = 0;
    std::int32_t errorPos = 0;
    // Too large a number reads as infinite: its bounds say what is wrong with it.
    kernel::ParseRealOrInfinity(token_, value, errorPos);
    if (errorPos != 0) {
      // The questions take a decimal comma, the file does not: say so.
      std::string pointed = token_;
      std::replace(pointed.begin(), pointed.end(), ',', '.');
      double v = 0;
      kernel::ParseReal(pointed, v, errorPos);
      Fail(kernel::TrLater("Ung\xFCltige Zahl in Zeile %1 von %2: \x84%3\x93. %4"),
           pointed != token_ && errorPos == 0
               ? kernel::TrArgs("Bitte einen Dezimalpunkt verwenden: %1", {pointed})
               : std::string(kernel::Tr("Erwartet wird eine Zahl wie 1000 oder 2.5")));
    }
    NextLine();
    return value;
  }

  // An answer: the first character of the next line; an empty line gives its line end.
  char Answer() {
    if (line_ >= lines_.size())
      throw kernel::IoError(
          kernel::TrArgs("Datei endet vor Zeile %1: %2", {std::to_string(line_ + 1), file_}));
    const std::string& s = lines_[line_];
    const char c = s.empty() ? '\r' : s[0];
    NextLine();
    return c;
  }

  void SkipLine() {
    if (line_ < lines_.size()) NextLine();
  }

  // An error about the number read last: %1 its line, %2 the file, %3 what stands there, %4
  // what was expected.
  [[noreturn]] void Fail(const char* german, const std::string& expected) const {
    // A line of garbage is named by its start.
    constexpr std::size_t kShown = 40;
    const std::string shown = token_.size() > kShown ? token_.substr(0, kShown) + "\x85" : token_;
    throw kernel::IoError(kernel::TrArgs(german, {std::to_string(numberLine_), file_, shown, expected}));
  }

 private:
  static bool IsSeparator(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' || u == 127;
  }
  void NextLine() {
    ++line_;
    pos_ = 0;
  }

  std::vector<std::string> lines_;
  std::string file_;
  std::size_t line_ = 0, pos_ = 0;
  std::size_t numberLine_ = 0;  // 1-based line of the number read last
  std::string token_;           // and its text
};

}  // namespace

std::string FindParameterFile(const Simulation& s, const std::string& name) {
  return FindParameterFileFrom(s.setup.ProgramFolder, name);
}

std::string FindParameterFileFrom(const std::string& programFolder, const std::string& name) {
  if (name.empty()) return {};
  // A name with a folder part is the user's own choice of file.
  if (kernel::NameHasFolder(name)) return Exists(name) ? name : std::string();
  const std::string candidates[] = {programFolder + name, name,
                                    InstalledDataFolder(programFolder) + name};
  for (const std::string& path : candidates)
    if (kernel::FileExists(path)) return path;
  // Something by that name that cannot be read: reading it says what is wrong.
  for (const std::string& path : candidates)
    if (Exists(path)) return path;
  return {};
}

void ReadParameterFile(Simulation& s) {
  SetupState& setup = s.setup;
  ModelState& model = s.model;
  std::string name = FindParameterFile(s, setup.args.at(0));
  if (name.empty()) name = setup.args[0];  // reading it names the error
  CheckReadable(name);
  ParameterReader in(kernel::ReadTextLines(name), kernel::FileNameText(name));
  in.SkipLine();
  in.SkipLine();
  const double factor = in.Number();
  double lightSpeed = 0;
  if (!LightSpeedFor(s, factor, lightSpeed))
    in.Fail(kernel::TrLater("Unbrauchbarer Verkleinerungsfaktor in Zeile %1 von %2: \x84%3\x93. %4"),
            FactorRefusal(s, factor));
  setup.FactorText = FactorTextOf(factor);
  model.LightSpeed = lightSpeed;
  setup.AnswerTelescopeOnly = FileAnswer(in.Answer());
  model.TelescopeOnly = IsYes(setup.AnswerTelescopeOnly);
  setup.AnswerShowTrue = FileAnswer(in.Answer());
  model.ShowTrue = IsYes(setup.AnswerShowTrue);
  setup.AnswerShowPerceived = FileAnswer(in.Answer());
  model.ShowPerceived = IsYes(setup.AnswerShowPerceived);
  setup.AnswerInertial = FileAnswer(in.Answer());
  model.CoRotating = IsYes(setup.AnswerInertial);  // in the file, yes means co-rotating
  const double stepsPerDay = in.Number();
  // Fewer than none would run time backwards.
  if (!(stepsPerDay > 0) || !TimeStepInBounds(1 / stepsPerDay))
    in.Fail(kernel::TrLater("Unbrauchbare Zahl der Schritte pro Tag in Zeile %1 von %2: \x84%3\x93. %4"),
            kernel::TrArgs("Erlaubt sind %1 bis %2 Schritte pro Tag",
                           {"1/" + BoundText(kMaxTimeStep), BoundText(1 / kMinTimeStep)}));
  model.TimeStep = 1 / stepsPerDay;
  setup.ParamsFromFile = true;
}

bool ParameterFileAnswers(const std::string& programFolder, const std::string& name) {
  Simulation probe;
  probe.setup.ProgramFolder = programFolder;
  probe.setup.args = {name};
  try {
    ReadParameterFile(probe);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void ShowInfoFile(Simulation& s, kernel::Kernel& k) {
  // The working folder's text first; an installed program brings its own.
  // In the user's language where there is one: Io.en.inf beside the German Io.inf.
  const std::string language = kernel::Language();
  std::string translated;
  if (!language.empty()) translated.append("Io.").append(language).append(".inf");
  std::vector<std::string> candidates;
  for (const std::string& folder : {std::string(), InstalledDataFolder(s.setup.ProgramFolder)}) {
    if (!folder.empty() && s.setup.ProgramFolder.empty()) continue;
    if (!translated.empty()) candidates.push_back(folder + translated);
    candidates.push_back(folder + "Io.inf");
  }
  std::string name;
  for (const std::string& c : candidates) {
    if (kernel::FileExists(c)) {
      name = c;
      break;
    }
  }
  if (name.empty()) return;
  const std::vector<std::string> lines = kernel::ReadTextLines(name);
  kernel::Surface& surface = k.surface;
  auto& pal = surface.palette;
  const int black = pal.Black;
  pal.Black = pal.White;  // WriteLine writes in the colour Black holds
  try {
    kernel::SetTextCursor(surface, 0, 0);
    // Lines wider than the screen wrap at their blanks, each part under the line's indent.
    const kernel::Font& font = kernel::DrawingFont(surface);
    const int width = surface.MaxX() + 1;
    for (const std::string& line : lines) {
      // Lines after the first start a character in.
      const int free = width - surface.text.CursorX;
      if (kernel::TextWidth(font, line) <= free) {
        kernel::WriteLine(surface, line);
        continue;
      }
      const std::string indent(std::min(line.find_first_not_of(' '), line.size()), ' ');
      const int room = std::max(1, width - surface.CharWidth - kernel::TextWidth(font, indent));
      for (const std::string& part : kernel::WrapText(font, line.substr(indent.size()), room))
        kernel::WriteLine(surface, indent + part);
    }
  } catch (...) {
    pal.Black = black;
    throw;
  }
  pal.Black = black;
}

void InitProgram(Simulation& s, kernel::Kernel& k) {
  SetupState& setup = s.setup;
  const std::string path = ExecutablePath(k);
  const std::size_t slash = path.rfind('/');
  setup.ProgramFolder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  // Without an extension the whole name stays.
  const std::size_t dot = fileName.rfind('.');
  setup.ProgramBaseName =
      dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);

  kernel::InitPalette(k.surface);
  setup.ProgramInitialised = true;
  s.run.SnapshotCount = 0;
  SetModelConstants(s.model);
  setup.FactorText.assign(kRunDefaults.factorText);
  setup.AnswerTelescopeOnly = kRunDefaults.telescopeOnly;
  setup.AnswerShowTrue = kRunDefaults.showTrue;
  setup.AnswerShowPerceived = kRunDefaults.showPerceived;
  setup.AnswerInertial = kRunDefaults.inertial;
  kernel::SetTextBackground(k.surface, 0);
  const auto& pal = k.surface.palette;
  s.scene.ShadowColor = pal.DarkGray;
  s.scene.Background = pal.Black;
  s.scene.IoColor = pal.White;
  setup.ParamsFromFile = false;
  if (!setup.args.empty() && !setup.args[0].empty()) {
    if (!FindParameterFile(s, setup.args[0]).empty()) {
      ReadParameterFile(s);
    } else {
      // Also in the window: started from a menu, nobody sees stderr. The questions follow.
      kernel::ReportError(k, kernel::TrArgs("Parameterdatei nicht gefunden: %1",
                                            {kernel::FileNameText(setup.args[0])}));
    }
  }
  s.model.FirstStep = true;
}

void StartRun(Simulation& s, kernel::Kernel& k) {
  SetupState& setup = s.setup;
  ModelState& model = s.model;
  if (!kernel::MainWindowActive(k)) return;
  if (!setup.ProgramInitialised) InitProgram(s, k);
  ClearToBlack(k.surface);
  if (!setup.ParamsFromFile) {
    model.TimeStep = kRunDefaults.timeStep;
    // The text is a help only: a broken "Io.inf" must not keep every start from asking.
    try {
      ShowInfoFile(s, k);
    } catch (const std::exception& e) {
      kernel::ReportError(k, e.what());
    }
    double factor = 0, lightSpeed = 0;
    for (;;) {
      kernel::AskReal(k.dialog, kernel::Tr(" Verkleinerung der Lichtgeschwindigkeit um den Faktor "),
                      setup.FactorText, factor);
      if (LightSpeedFor(s, factor, lightSpeed)) break;
      k.dialog.refusal = FactorRefusal(s, factor);
      // the dialog's sign for a rejected number
      kernel::WriteText(k.surface, std::string(1, '\x07'));
    }
    model.LightSpeed = lightSpeed;
    AskYesNo(k, kernel::TrLater("nur Fernrohransicht (j/n) ?"), setup.AnswerTelescopeOnly);
    model.TelescopeOnly = IsDialogYes(setup.AnswerTelescopeOnly);
    if (model.TelescopeOnly) {
      AskYesNo(k, kernel::TrLater("wahre Stellung (j/n) ?"), setup.AnswerShowTrue);
      model.ShowTrue = IsDialogYes(setup.AnswerShowTrue);
      AskYesNo(k, kernel::TrLater("scheinbare Stellung (j/n) ?"), setup.AnswerShowPerceived);
      model.ShowPerceived = IsDialogYes(setup.AnswerShowPerceived);
    } else {
      AskYesNo(k, kernel::TrLater(" Soll Bewegung im Inertialsystem dargestellt werden (j/n) ? "),
               setup.AnswerInertial);
      model.CoRotating = !IsDialogYes(setup.AnswerInertial);
      model.ShowTrue = true;
      model.ShowPerceived = true;
    }
  }
  setup.ParamsFromFile = false;
  s.run.FrameDelay = kRunDefaults.frameDelay;
  model.SimTime = 0;
  model.Sky = !s.options.skyDate.empty();
  model.SkyEpoch = model.Sky ? sky::TTFromUT(s.options.skyStart) : 0;
  BeginRun(s, k);
  k.Started = true;
  s.run.Aborted = false;
  s.run.Paused = false;
  k.StatusText = kernel::Tr(kKeyHelp);
}

void ResetSimulationState(Simulation& s, const std::vector<std::string>& args) {
  s.model = {};
  s.scene = {};
  s.run = {};
  s.measure = {};
  s.observations = {};
  s.setup = {};
  s.options = {};
  s.setup.args = args;
  s.setup.ProgramInitialised = false;
}

int RunProgram(Simulation& s, kernel::Kernel& k, kernel::Backend& backend,
               const std::vector<std::string>& args) {
  ResetSimulationState(s, args);
  const int status = kernel::RunApplication(k, backend, [&s, &k] { StartRun(s, k); },
                                            [&s, &k] { RunStep(s, k); });
  // The program's end is the last run's end.
  SaveProtocolAtEnd(s, k);
  return status;
}

int RunProgramWithOptions(Simulation& s, kernel::Kernel& k, kernel::Backend& backend,
                          const Options& programOptions) {
  std::vector<std::string> args;
  if (!programOptions.parameterFile.empty()) args.push_back(programOptions.parameterFile);
  ResetSimulationState(s, args);
  s.options = programOptions;
  const int status = kernel::RunApplication(k, backend, [&s, &k] { StartRun(s, k); },
                                            [&s, &k] { RunStep(s, k); });
  SaveProtocolAtEnd(s, k);
  return status;
}

int RunProgram(kernel::Backend& backend, const std::vector<std::string>& args) {
  Simulation s;
  kernel::Kernel k;
  return RunProgram(s, k, backend, args);
}

}  // namespace sim

// The program in a web page. `index.html?par=NAME` has the page fetch NAME from its folder
// first; it becomes the parameter file, as the first argument is on the desktop. Without it,
// the link's factor, view, rows and steps answer the first run's questions as such a file would.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "base/numbers.h"
#include "base/translate.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/app/setup.h"
#include "simulation/presentation/key_table.h"
#include "simulation/run/simulation.h"
#include "kernel/backend/platform.h"
#include "base/translate.h"

// Module.ioPar, set by index.html: null, or {name, bytes (null when the fetch failed), error}.
EM_JS(int, io_par_state, (), {
  var p = Module.ioPar;
  return p ? (p.bytes ? 1 : 0) : -1;
});
EM_JS(void, io_par_text, (int which, char* buf, int cap), {
  var p = Module.ioPar || {};
  stringToUTF8(String((which ? p.error : p.name) || ""), buf, cap);
});
EM_JS(int, io_par_size, (), { return Module.ioPar.bytes.length; });
EM_JS(void, io_par_copy, (void* ptr), { HEAPU8.set(Module.ioPar.bytes, ptr); });
// A query parameter of the page's link: 1 and its value in buf, or 0 when the link has none.
EM_JS(int, io_query, (const char* name, char* buf, int cap), {
  var v = new URLSearchParams(location.search).get(UTF8ToString(name));
  if (v === null) return 0;
  stringToUTF8(v, buf, cap);
  return 1;
});
EM_JS(void, io_give_link, (const char* query), { IoWeb.linkQuery = UTF8ToString(query); });
EM_JS(void, io_end, (), { IoWeb.end(); });
EM_JS(void, io_key_button, (const char* key, const char* label, const char* aria), {
  IoWeb.keyButtons.push([UTF8ToString(key), UTF8ToString(label), UTF8ToString(aria)]);
});
// A program that broke off is no orderly end: the page says why.
EM_JS(void, io_failed, (const char* why), {
  IoWeb.end();
  document.getElementById('io-ended').hidden = true;
  Module.ioFail(UTF8ToString(why));
});

namespace {

// The run's keys as buttons on the page, in their places, in the program's language.
void GiveKeyButtons() {
  std::vector<const sim::RunKey*> keys;
  for (const sim::KeyLine& line : sim::kKeyLines)
    for (std::size_t i = 0; i < line.count; ++i)
      if (line.keys[i].pageKey) keys.push_back(&line.keys[i]);
  std::sort(keys.begin(), keys.end(), [](const sim::RunKey* a, const sim::RunKey* b) { return a->place < b->place; });
  for (const sim::RunKey* key : keys) io_key_button(key->pageKey, kernel::Tr(key->label), kernel::Tr(key->aria));
}

// The page's one program; the tests read its clock while it waits.
sim::Simulation simulation;

std::string ParText(int which) {
  char buf[1024];
  io_par_text(which, buf, sizeof buf);
  return buf;
}

// The parameter file the page fetched, written into the program's folder; its name, or
// nothing when there is none to use (then the questions are asked, as without a file).
std::vector<std::string> ParameterArgs(kernel::Backend& backend) {
  const int state = io_par_state();
  if (state < 0) return {};
  const std::string name = ParText(0);  // the last part of the path, made safe by the page
  if (state == 1) {
    std::vector<char> bytes(static_cast<std::size_t>(io_par_size()));
    if (!bytes.empty()) io_par_copy(bytes.data());
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out.flush()) return {name};
  } else if (kernel::FileExists(name)) {
    return {name};  // not on the server, but built in (the sample file)
  }
  const std::string why = ParText(1);
  const std::string file = kernel::Utf8ToCp1252(name, true);
  backend.ShowError(
      "Io", why.empty()
                ? kernel::TrArgs("Die Parameterdatei \x84%1\x93 konnte nicht geladen werden. "
                                 "Die Fragen werden gestellt.",
                                 {file})
                : kernel::TrArgs("Die Parameterdatei \x84%1\x93 konnte nicht geladen werden (%2). "
                                 "Die Fragen werden gestellt.",
                                 {file, kernel::Utf8ToCp1252(why, true)}));
  return {};
}

// The link's set-up. A number may have a decimal comma; only what a number can hold passes,
// so a value cannot add lines to the parameter file made of it.
struct LinkValue {
  const char* name;
  bool given = false;
  std::string text;
};

bool NumberChars(const std::string& t) {
  return !t.empty() && t.size() <= 40 && t.find_first_not_of("0123456789+-.eE") == std::string::npos;
}

std::string ParameterText(const std::string& factor, const std::string& view, bool trueRow,
                          bool perceivedRow, const std::string& steps) {
  const auto yn = [](bool b) { return std::string(b ? "j" : "n"); };
  return "Parameter aus dem Link\n-\n" + factor + "\n" + yn(view == "telescope") + "\n" + yn(trueRow) +
         "\n" + yn(perceivedRow) + "\n" + yn(view == "corotating") + "\n" + steps + "\n";
}

// Whether the program takes this parameter file, by its own rules.
bool Answers(const std::string& text) {
  const std::string name = "link-probe.par";
  {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  const bool ok = sim::ParameterFileAnswers("", name);
  std::remove(name.c_str());
  return ok;
}

// The link's factor, view, rows and steps as a parameter file in the program's folder: its
// name, or nothing when the link sets nothing up. A link that names some but not all, or a
// value the program cannot use, gets a message naming each; then the questions are asked.
std::vector<std::string> LinkArgs(kernel::Backend& backend) {
  LinkValue factor{"factor", false, {}}, view{"view", false, {}}, rows{"rows", false, {}},
      steps{"steps", false, {}};
  bool any = false;
  for (LinkValue* v : {&factor, &view, &rows, &steps}) {
    char buf[256];
    v->given = io_query(v->name, buf, sizeof buf) != 0;
    if (v->given) v->text = buf;
    any = any || v->given;
  }
  if (!any) return {};
  for (std::string* t : {&factor.text, &steps.text})
    for (char& ch : *t)
      if (ch == ',') ch = '.';
  bool trueRow = true, perceivedRow = true;
  std::vector<std::string> faults;  // Windows-1252
  const auto quoted = [](const LinkValue& v) {
    return kernel::Utf8ToCp1252(std::string(v.name) + "=" + v.text.substr(0, 40), true);
  };
  if (!factor.given) {
    faults.push_back(kernel::TrArgs("\x84%1\x93 fehlt", {factor.name}));
  } else if (!NumberChars(factor.text) || !Answers(ParameterText(factor.text, "inertial", true, true, "20"))) {
    faults.push_back(kernel::TrArgs("\x84%1\x93 ist kein brauchbarer Verkleinerungsfaktor (eine Zahl gr\xF6\xDF""er als 0)",
                                    {quoted(factor)}));
  }
  if (!view.given) {
    faults.push_back(kernel::TrArgs("\x84%1\x93 fehlt", {view.name}));
  } else if (view.text != "inertial" && view.text != "corotating" && view.text != "telescope") {
    faults.push_back(kernel::TrArgs("\x84%1\x93 ist keine Ansicht (inertial, corotating oder telescope)",
                                    {quoted(view)}));
  }
  if (rows.given) {
    trueRow = perceivedRow = false;
    bool ok = true;
    std::size_t at = 0;
    while (ok && at <= rows.text.size() && !rows.text.empty()) {
      const std::size_t comma = std::min(rows.text.find(',', at), rows.text.size());
      const std::string part = rows.text.substr(at, comma - at);
      if (part == "true") trueRow = true;
      else if (part == "perceived") perceivedRow = true;
      else ok = false;
      at = comma + 1;
    }
    if (!ok)
      faults.push_back(kernel::TrArgs("\x84%1\x93 nennt keine Fernrohrzeilen (true, perceived oder true,perceived)",
                                      {quoted(rows)}));
  }
  if (!steps.given) {
    faults.push_back(kernel::TrArgs("\x84%1\x93 fehlt", {steps.name}));
  } else if (!NumberChars(steps.text) || !Answers(ParameterText("1000", "inertial", true, true, steps.text))) {
    faults.push_back(kernel::TrArgs("\x84%1\x93 ist keine brauchbare Zahl der Schritte pro Tag", {quoted(steps)}));
  }
  if (!faults.empty()) {
    std::string list;
    for (const std::string& f : faults) list += (list.empty() ? "" : "; ") + f;
    backend.ShowError("Io", kernel::TrArgs("Der Link stellt den Lauf nicht ein: %1. Die Fragen werden gestellt.",
                                           {list}));
    return {};
  }
  const std::string name = "link.par";
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << ParameterText(factor.text, view.text, trueRow, perceivedRow, steps.text);
  if (!out.flush()) return {};
  return {name};
}

}  // namespace

int main() {
  int status = 1;
  // The page's languages (?lang=, else the browser's) are the program's, as LANGUAGE is on the
  // desktop; none left means German, as the page has it.
  const std::string languages = emscripten_run_script_string(
      "typeof ioLanguages === 'function' ? ioLanguages().join(':') : ''");
  ::setenv("LANGUAGE", languages.empty() ? "C" : languages.c_str(), 1);
  // Before the backend starts the page, which makes the buttons.
  GiveKeyButtons();
  try {
    const std::unique_ptr<kernel::Backend> backend = kernel::Backends().front().create({});
    std::vector<std::string> args = ParameterArgs(*backend);
    if (io_par_state() < 0) args = LinkArgs(*backend);
    kernel::Kernel kernel;
    status = sim::RunProgram(simulation, kernel, *backend, args);
  } catch (const std::exception& e) {
    const std::string what = kernel::IsValidUtf8(e.what()) ? std::string(e.what())
                                                           : kernel::Cp1252ToUtf8(e.what());
    std::fprintf(stderr, "Io: %s\n", what.c_str());
    io_failed(what.c_str());
    return status;
  }
  io_end();
  return status;
}

// For the tests and the benchmark (tests/web/): the simulated time and its step, read while
// the program waits.
extern "C" EMSCRIPTEN_KEEPALIVE double io_sim_time() { return simulation.model.SimTime; }
extern "C" EMSCRIPTEN_KEEPALIVE double io_time_step() { return simulation.model.TimeStep; }
// Whether the perceived telescope row shows Io now (what a student watches for).
extern "C" EMSCRIPTEN_KEEPALIVE int io_io_seen() { return simulation.scene.PrevVisiblePerceived ? 1 : 0; }

// Whether a run goes, its questions answered: the page's copy-link button waits for it.
extern "C" EMSCRIPTEN_KEEPALIVE int io_run_going() {
  return !simulation.model.FirstStep && !simulation.run.InStart ? 1 : 0;
}

// The query of a link that sets up a run like the one in progress; the page reads it from
// IoWeb.linkQuery (its copy-link button).
extern "C" EMSCRIPTEN_KEEPALIVE void io_make_link() {
  const sim::ModelState& m = simulation.model;
  const char* view = m.TelescopeOnly ? "telescope" : m.CoRotating ? "corotating" : "inertial";
  std::string rows = m.ShowTrue ? "true" : "";
  if (m.ShowPerceived) rows += rows.empty() ? "perceived" : ",perceived";
  const double step = std::fabs(m.TimeStep);
  const std::string steps = kernel::ShortestReal(1 / (step > 0 ? step : sim::kRunDefaults.timeStep));
  // The factor as the model has it: the text shown is rounded for a factor from a file.
  const std::string factor = kernel::FormatGeneral(sim::ModelState{}.LightSpeed / m.LightSpeed, 12);
  const std::string query = "factor=" + factor + "&view=" + view +
                            "&rows=" + rows + "&steps=" + steps;
  io_give_link(query.c_str());
}

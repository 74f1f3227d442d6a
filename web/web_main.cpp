// The program in a web page. `index.html?par=NAME` has the page fetch NAME from its folder
// first; it becomes the parameter file, as the first argument is on the desktop.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "base/numbers.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/app/setup.h"
#include "simulation/run/simulation.h"
#include "web/web_backend.h"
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
EM_JS(void, io_end, (), { IoWeb.end(); });
// A program that broke off is no orderly end: the page says why.
EM_JS(void, io_failed, (const char* why), {
  IoWeb.end();
  document.getElementById('io-ended').hidden = true;
  Module.ioFail(UTF8ToString(why));
});

namespace {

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

}  // namespace

int main() {
  int status = 1;
  // The page's languages (?lang=, else the browser's) are the program's, as LANGUAGE is on the
  // desktop; none left means German, as the page has it.
  const std::string languages = emscripten_run_script_string(
      "typeof ioLanguages === 'function' ? ioLanguages().join(':') : ''");
  ::setenv("LANGUAGE", languages.empty() ? "C" : languages.c_str(), 1);
  try {
    kernel::WebBackend backend;
    const std::vector<std::string> args = ParameterArgs(backend);
    kernel::Kernel kernel;
    status = sim::RunProgram(simulation, kernel, backend, args);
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

// Windows' backends: SDL's windows, enlarged by whole pixels where the display is scaled.
// Also what a Windows program finds missing at its start: a console for its texts and the
// user's language.
#include "kernel/backend/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/backend/sdl_backend.h"

namespace kernel {

namespace {

// The program is DPI-aware (its manifest), so Windows leaves its pixels alone; a display scaled
// to 200 % shows each of them as 2 x 2, as --scale 2 does, and one of 125 % or 150 % as 1 x 1,
// sharp, rather than blurred by a fraction.
int DisplayScale() {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return 1;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return std::clamp(dpi / USER_DEFAULT_SCREEN_DPI, 1, 4);
}

const BackendEntry kBackends[] = {
    {"sdl", [](const BackendOptions& o) { return CreateSdlBackend(o.scale * DisplayScale()); }},
};

bool Valid(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE;
}

// A windowed program has no console of its own. Started from one (Io --help in cmd.exe), its
// texts go there; started from the Explorer or with its output redirected, nothing changes.
void AttachParentConsole() {
  const bool out = Valid(STD_OUTPUT_HANDLE), err = Valid(STD_ERROR_HANDLE);
  if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!out) std::freopen("CONOUT$", "w", stdout);
  if (!err) std::freopen("CONOUT$", "w", stderr);
}

// The texts read the language from the environment, as on Linux; Windows keeps it in the
// user's settings instead.
void LanguageFromSettings() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return;
  }
  wchar_t code[16] = {};
  if (GetLocaleInfoW(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), LOCALE_SISO639LANGNAME,
                     code, 16) <= 0)
    return;
  std::string ascii;
  for (const wchar_t* c = code; *c != 0 && *c < 0x80; ++c) ascii += static_cast<char>(*c);
  if (!ascii.empty()) _putenv_s("LANGUAGE", ascii.c_str());
}

const bool kStarted = [] {
  AttachParentConsole();
  LanguageFromSettings();
  return true;
}();

}  // namespace

std::span<const BackendEntry> Backends() { return kBackends; }

}  // namespace kernel

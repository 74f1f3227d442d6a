// Placeholder until the modules are written.
#include "kernel/eingabe.h"
#include "kernel/fenstergraf.h"
#include "kernel/headless_backend.h"
#include "kernel/sdl_backend.h"
#include "kernel/snapshot.h"
namespace kernel {
// A program can hold only one definition of this object, so this file cannot be linked together
// with another that defines kernelState.
KernelState kernelState;
void InitModules(const std::string&) {}
void CreateMainWindow(Backend&) {}
void OnCreate() {}
void OnTimer() {}
void OnPaint() {}
void OnDestroy() {}
void StartGraphics(bool, bool, const std::string&, int, int) {}
// Always 0, whatever the size of the canvas in kernelState.
int MaxX() { return 0; }
int MaxY() { return 0; }
int RunMessageLoop() { return 0; }
void RunModalLoop(const std::function<bool()>&, const std::function<void(const Event&)>&) {}
void PumpOnce(const std::function<void(const Event&)>*) {}
// Does not return to its caller; the exception carries control to whoever catches
// ProgramTerminated.
void TerminateProgram() { throw ProgramTerminated{}; }
bool MainWindowActive() { return true; }
void ReportError(const std::string&) {}
void PresentChanges() {}
// Returns 0 at once instead of waiting for a key, in step with KeyWaiting, which reports none.
int TakeKey() { return 0; }
bool KeyWaiting() { return false; }
void WaitMilliseconds(int) {}
void OnKeyDown(int, std::uint8_t) {}
void OnKeyPressed(std::uint8_t&) {}
void OnMouseMove(std::uint8_t, std::uint8_t, int, int) {}
void OnMouseDown(std::uint8_t, std::uint8_t, int, int) {}
void DispatchMainEvent(const Event&) {}
Image LoadBitmapFile(const std::string&) { return {}; }
std::unique_ptr<Backend> CreateSdlBackend() { return nullptr; }
// As with kernelState, only one linked file may define this.
EingabeState eingabeState;
DialogLayout ComputeDialogLayout(int, int, int&) { return {}; }
void CreateEingabeDialog() {}
void AskString(const std::string&, std::string&) {}
void AskChar(const std::string&, char&) {}
// The answer is 1 for every prompt; the text is not changed.
void AskReal(const std::string&, std::string&, double& v) { v = 1; }
void Naechster() {}
void EscBtnClick() { throw ProgramTerminated{}; }
void DialogEvent(const Event&) {}
void SaveScreenGif(const std::string&, int, int, int, int) {}
// Every pixel, inside the screen or not, reads as index 0.
std::uint8_t GifPixelSource(int, int) { return 0; }
}  // namespace kernel

// Placeholder until the module is written.
#include "kernel/fenstergraf.h"
#include "kernel/sdl_backend.h"
namespace kernel {
// The one definition of the shared state; MaxX and MaxY read the canvas size from it.
KernelState kernelState;
void InitModules(const std::string&) {}
void CreateMainWindow(Backend&) {}
void OnCreate() {}
void OnTimer() {}
void OnPaint() {}
void OnDestroy() {}
void StartGraphics(bool, bool, const std::string&, int, int) {}
// The last column, not the width: 640 pixels give 639 and an empty canvas gives -1. It is worked
// out on each call, so it follows a change of the canvas.
int MaxX() { return kernelState.canvas.width - 1; }
int MaxY() { return kernelState.canvas.height - 1; }
int RunMessageLoop() { return 0; }
void RunModalLoop(const std::function<bool()>&, const std::function<void(const Event&)>&) {}
void PumpOnce(const std::function<void(const Event&)>*) {}
// Leaves by an exception, so destructors run on the way up to the handler that catches it.
void TerminateProgram() { throw ProgramTerminated{}; }
bool MainWindowActive() { return true; }
void ReportError(const std::string&) {}
void PresentChanges() {}
int TakeKey() { return 0; }
bool KeyWaiting() { return false; }
void WaitMilliseconds(int) {}
void OnKeyDown(int, std::uint8_t) {}
void OnKeyPressed(std::uint8_t&) {}
void OnMouseMove(std::uint8_t, std::uint8_t, int, int) {}
void OnMouseDown(std::uint8_t, std::uint8_t, int, int) {}
void DispatchMainEvent(const Event&) {}
std::unique_ptr<Backend> CreateSdlBackend() { return nullptr; }
// Returns 0 without calling either Proc.
int RunApplication(Backend&, Proc, Proc) { return 0; }
}  // namespace kernel

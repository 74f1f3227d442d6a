// Placeholder until the module is written.
#include "kernel/eingabe.h"
#include "kernel/fenstergraf.h"
namespace kernel {
EingabeState eingabeState;
DialogLayout ComputeDialogLayout(int, int, int&) { return {}; }
void CreateEingabeDialog() {}
void AskString(const std::string&, std::string&) {}
void AskChar(const std::string&, char&) {}
// Sets v to 1 whatever it held before and leaves the text alone.
void AskReal(const std::string&, std::string&, double& v) { v = 1; }
void Naechster() {}
// Declared noreturn in the header, so it must leave by an exception.
void EscBtnClick() { throw ProgramTerminated{}; }
void DialogEvent(const Event&) {}
}  // namespace kernel

// The codes the kernel's key buffer holds. A typed character is its Windows-1252 byte; keys
// that type none get the codes below, whichever backend reported them.
#pragma once

namespace kernel {

enum KeyCode : int {
  kKeyF1 = 1,         // F1..F12 are 1..12
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyLeft = 13,      // 13 is not Return: Return is kKeyEnter
  kKeyRight = 14,
  kKeyUp = 15,
  kKeyDown = 16,
  kKeyHome = 17,
  kKeyEnd = 18,
  kKeyPageUp = 19,
  kKeyPageDown = 20,
  kKeyInsert = 21,
  kKeyDelete = 22,
  kKeyEnter = 23,
  kKeyEscape = 27,
  kKeyShiftF1 = 28,   // Shift+F1..F12 are 28..39
};

// Ctrl+A..Ctrl+Z are 1..26, as the control characters they type.
constexpr int CtrlKey(char capital) { return capital - 'A' + 1; }

}  // namespace kernel

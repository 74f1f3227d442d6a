// Key presses as SDL delivers them on a desktop, through the SDL backend's translation and the
// kernel's key handling, to the codes the program reads from the key buffer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/window/fenstergraf.h"
#include "kernel/backend/sdl_backend.h"

namespace kernel {
namespace {

// One SDL event and SDL's modifier state while it is taken.
struct SdlInput {
  SDL_Event event;
  // SDL's text event has no modifier field, so the state travels beside the event and goes to
  // TranslateKeyEvent as its own argument.
  unsigned modState;
};

SdlInput Down(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return {e, mod};
}

SdlInput Typed(const char* utf8, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // At most one byte less than the array is copied, and strncpy fills what a shorter text leaves
  // of that with zeros, which end the string.
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  return {e, mod};
}

// A key press of a printable key: its key-down, then its text.
std::vector<SdlInput> Press(SDL_Keycode sym, const char* utf8, Uint16 mod = KMOD_NONE) {
  // The key-down comes first, as SDL sends it. A key that types must give one code, so for "e"
  // only the text may add to the buffer.
  return {Down(sym, mod), Typed(utf8, mod)};
}

std::string Codes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}

class SdlKeys : public ::testing::Test {
 protected:
  Kernel k;
  void SetUp() override { InitModules(k, "/opt/io/Io"); }

  // Translates and dispatches like the main window's event loop.
  void Feed(const std::vector<SdlInput>& inputs) {
    for (const SdlInput& in : inputs) {
      Event e;
      // An input the translation turns down is not dispatched. An exception ends the loop and
      // reaches the caller, which the Ctrl+C test relies on.
      if (TranslateKeyEvent(in.event, in.modState, e)) DispatchMainEvent(k, e);
    }
  }
};

TEST_F(SdlKeys, KeyPressesReachTheKeyBufferAsTheRunsCodes) {
  struct Case {
    const char* name;
    std::vector<SdlInput> inputs;
    std::string codes;
  };
  const Uint16 num = KMOD_NUM;
  // Without NumLock keypad 4 gives 13 as Left does; with it the key-down has to stay silent and
  // the text gives the digit. In the Shift rows the code is the key's number plus 27: F1 gives 28
  // and F5 gives 32. The umlaut arrives as two UTF-8 bytes and is stored as the single byte E4.
  const std::vector<Case> cases = {
      {"left", {Down(SDLK_LEFT)}, Codes({13})},
      {"right", {Down(SDLK_RIGHT)}, Codes({14})},
      {"up", {Down(SDLK_UP)}, Codes({15})},
      {"down", {Down(SDLK_DOWN)}, Codes({16})},
      {"arrow with NumLock on", {Down(SDLK_LEFT, num)}, Codes({13})},
      {"keypad 4 without NumLock", {Down(SDLK_KP_4)}, Codes({13})},
      {"keypad 6 without NumLock", {Down(SDLK_KP_6)}, Codes({14})},
      {"keypad 8 without NumLock", {Down(SDLK_KP_8)}, Codes({15})},
      {"keypad 2 without NumLock", {Down(SDLK_KP_2)}, Codes({16})},
      {"keypad 7 without NumLock", {Down(SDLK_KP_7)}, Codes({17})},
      {"keypad 1 without NumLock", {Down(SDLK_KP_1)}, Codes({18})},
      {"keypad 9 without NumLock", {Down(SDLK_KP_9)}, Codes({19})},
      {"keypad 3 without NumLock", {Down(SDLK_KP_3)}, Codes({20})},
      {"keypad 0 without NumLock", {Down(SDLK_KP_0)}, Codes({21})},
      {"keypad comma without NumLock", {Down(SDLK_KP_PERIOD)}, Codes({22})},
      {"keypad 4 with NumLock types 4", Press(SDLK_KP_4, "4", num), "4"},
      {"keypad 8 with NumLock types 8", Press(SDLK_KP_8, "8", num), "8"},
      {"plus, German layout", Press(SDLK_PLUS, "+"), "+"},
      {"plus, US layout", Press(SDLK_EQUALS, "+", KMOD_LSHIFT), "+"},
      {"keypad plus", Press(SDLK_KP_PLUS, "+"), "+"},
      {"minus", Press(SDLK_MINUS, "-"), "-"},
      {"keypad minus", Press(SDLK_KP_MINUS, "-"), "-"},
      {"e", Press(SDLK_e, "e"), "e"},
      {"p", Press(SDLK_p, "p"), "p"},
      {"s", Press(SDLK_s, "s"), "s"},
      {"S with Shift", Press(SDLK_s, "S", KMOD_RSHIFT), "S"},
      {"umlaut", Press(SDLK_a, "\xC3\xA4"), "\xE4"},
      {"Esc", {Down(SDLK_ESCAPE)}, Codes({27})},
      {"Enter", {Down(SDLK_RETURN)}, Codes({23})},
      {"keypad Enter", {Down(SDLK_KP_ENTER)}, Codes({23})},
      {"Backspace", {Down(SDLK_BACKSPACE)}, Codes({8})},
      {"Tab", {Down(SDLK_TAB)}, Codes({9})},
      {"F1", {Down(SDLK_F1)}, Codes({1})},
      {"F12", {Down(SDLK_F12)}, Codes({12})},
      {"Shift+F1", {Down(SDLK_F1, KMOD_LSHIFT)}, Codes({28})},
      {"Shift+F5, right Shift", {Down(SDLK_F5, KMOD_RSHIFT)}, Codes({32})},
      {"F5 with NumLock on", {Down(SDLK_F5, num)}, Codes({5})},
      {"Ctrl+F3", {Down(SDLK_F3, KMOD_LCTRL)}, ""},
      {"Alt+F4", {Down(SDLK_F4, KMOD_LALT)}, ""},
      {"F13 is no key of the table", {Down(SDLK_F13)}, ""},
      {"Ctrl+X", {Down(SDLK_x, KMOD_RCTRL)}, Codes({24})},
      {"left Alt with a letter is a menu key", Press(SDLK_e, "e", KMOD_LALT), ""},
      {"AltGr types", Press(SDLK_q, "@", KMOD_RALT), "@"},
      {"Shift alone", {Down(SDLK_LSHIFT, KMOD_LSHIFT)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share the fixture's kernel and the whole buffer is compared, so codes left from the
    // row before would fail this one.
    k.KeyBuffer.clear();
    Feed(c.inputs);
    EXPECT_EQ(k.KeyBuffer, c.codes);
  }
}

// Looks at the translated event instead of the key buffer: Ctrl+F3 and Alt+F4 leave the buffer
// empty in the table above, so their modifiers can't be checked there.
TEST_F(SdlKeys, FunctionKeysKeepTheirModifiers) {
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    // F1 is 0x70 and the others follow in order, so F12 is 0x70 + 11 = 0x7B.
    int key;
    // Left and right keys set the same bit, and NumLock and CapsLock set none.
    std::uint8_t modifiers;
  };
  const Case cases[] = {
      {SDLK_F1, KMOD_NONE, 0x70, 0},
      {SDLK_F2, KMOD_LSHIFT, 0x71, kModShift},
      {SDLK_F7, KMOD_RCTRL, 0x76, kModCtrl},
      {SDLK_F10, KMOD_RALT, 0x79, kModAlt},
      {SDLK_F12, KMOD_LCTRL | KMOD_LALT | KMOD_RSHIFT, 0x7B, kModShift | kModCtrl | kModAlt},
      {SDLK_F11, KMOD_NUM | KMOD_CAPS, 0x7A, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Event e;
    ASSERT_TRUE(TranslateKeyEvent(Down(c.sym, c.mod).event, c.mod, e));
    EXPECT_EQ(e.type, Event::Type::KeyDown);
    EXPECT_EQ(e.key, c.key);
    EXPECT_EQ(e.modifiers, c.modifiers);
  }
}

TEST_F(SdlKeys, CtrlCEndsTheProgramOtherEventsGiveNothing) {
  const Uint16 ctrlHeld[] = {KMOD_LCTRL, KMOD_RCTRL, KMOD_LCTRL | KMOD_NUM};
  for (const Uint16 mod : ctrlHeld) {
    SCOPED_TRACE(mod);
    // Ctrl+C must not leave a code behind, so the buffer starts empty and has to be empty after
    // the throw.
    k.KeyBuffer.clear();
    EXPECT_THROW(Feed({Down(SDLK_c, mod)}), ProgramTerminated);
    EXPECT_TRUE(k.KeyBuffer.empty());
  }
  // Shift held as well makes it another key press, which must not end the program.
  EXPECT_NO_THROW(Feed({Down(SDLK_c, KMOD_LCTRL | KMOD_LSHIFT)}));

  SDL_Event up{};
  up.type = SDL_KEYUP;
  up.key.keysym.sym = SDLK_e;
  Event e;
  EXPECT_FALSE(TranslateKeyEvent(up, 0, e));
  EXPECT_FALSE(TranslateKeyEvent(Typed("").event, 0, e)) << "empty text";
  EXPECT_FALSE(TranslateKeyEvent(Typed("\xF0\x9F\x98\x80").event, 0, e)) << "no Windows-1252 byte";
  // One character that has a Windows-1252 byte is enough for an event: the euro sign's three bytes
  // become 0x80, while the emoji alone was turned down above.
  ASSERT_TRUE(TranslateKeyEvent(Typed("\xE2\x82\xAC\xF0\x9F\x98\x80").event, 0, e));
  EXPECT_EQ(e.type, Event::Type::Text);
  EXPECT_EQ(e.text, "\x80") << "the euro sign, the unmapped rest dropped";
}

}  // namespace
}  // namespace kernel

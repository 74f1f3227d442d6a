// The key buffer, the special-key table, the mouse state and the wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/window/fenstergraf.h"
#include "kernel/backend/headless_backend.h"

namespace kernel {
namespace {

// Function-key codes are consecutive, so F3 lies two above F1 and F5 four above.
constexpr int kVkF3 = kVkF1 + 2, kVkF5 = kVkF1 + 4;
constexpr std::uint8_t kNone = 0, kS = kModShift, kC = kModCtrl, kA = kModAlt;
// The eight subsets of Shift, Ctrl and Alt, so a loop over them tries each combination once.
const std::uint8_t kAllModifierSets[] = {kNone, kS, kC, kA, kS | kC, kS | kA, kC | kA, kS | kC | kA};

Event KeyDown(int vk, std::uint8_t mods) {
  Event e;
  e.type = Event::Type::KeyDown;
  e.key = vk;
  e.modifiers = mods;
  return e;
}

Event Text(const std::string& bytes) {
  Event e;
  e.type = Event::Type::Text;
  e.text = bytes;
  return e;
}

// `buttons` is the set still held after the event, `button` the one that changed; moves leave
// `button` at 0.
Event Mouse(Event::Type type, int x, int y, std::uint8_t buttons, std::uint8_t button = 0) {
  Event e;
  e.type = type;
  e.x = x;
  e.y = y;
  e.buttons = buttons;
  e.button = button;
  return e;
}

// Writes key codes as numbers, so that expected strings can hold control codes and compare
// directly with KeyBuffer.
std::string Codes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}

// Each test gets a fresh Kernel and hands its events straight to DispatchMainEvent, without a
// running loop.
class Keys : public ::testing::Test {
 protected:
  Kernel k;
  void SetUp() override { InitModules(k, "/opt/io/Io"); }
};

TEST_F(Keys, KeyDownTable) {
  struct Case {
    int vk;
    std::uint8_t mods;
    std::string codes;  // what the key-down event leaves in KeyBuffer
  };
  // Plain function keys give their number and Shift adds 27, so Shift+F5 is 32. Ctrl with a letter
  // gives its place in the alphabet: 'Z' is 90 - 64 = 26. Codes are not unique, since F1 and
  // Ctrl+A both give 1. Ctrl+C alone has no row because it throws instead of leaving a code.
  std::vector<Case> cases = {
      {kVkF1, kNone, Codes({1})},        {kVkF5, kNone, Codes({5})},
      {kVkF12, kNone, Codes({12})},      {kVkF1, kS, Codes({28})},
      {kVkF5, kS, Codes({32})},          {kVkF12, kS, Codes({39})},
      {kVkReturn, kNone, Codes({23})},   {kVkReturn, kS, Codes({23})},
      {kVkEscape, kNone, Codes({27})},   {kVkBack, kNone, Codes({8})},
      {kVkTab, kNone, Codes({9})},       {'A', kNone, ""},
      {'Z', kS, ""},                     {'5', kNone, ""},
      {kVkSpace, kNone, ""},             {kVkShift, kS, ""},
      {'A', kC, Codes({1})},             {'Z', kC, Codes({26})},
      {'C', kS | kC, Codes({3})},        {'C', kC | kA, ""},
      {'A', kA, ""},                     {kVkReturn, kA, ""},
      {kVkEscape, kA, ""},               {0x7C /* F13 */, kNone, ""},
  };
  // F-keys: any combination but none or Shift alone gives nothing.
  for (std::uint8_t m : kAllModifierSets)
    if (m != kNone && m != kS) {
      cases.push_back({kVkF1, m, ""});
      cases.push_back({kVkF5, m, ""});
      cases.push_back({kVkF12, m, ""});
    }
  // Cursor and editing keys: the same code whatever the modifiers.
  const std::pair<int, int> anyModifier[] = {
      {kVkLeft, 13}, {kVkRight, 14}, {kVkUp, 15},     {kVkDown, 16},   {kVkHome, 17},
      {kVkEnd, 18},  {kVkPrior, 19}, {kVkNext, 20},   {kVkInsert, 21}, {kVkDelete, 22}};
  // Ten keys with eight modifier sets add 80 rows.
  for (auto [vk, code] : anyModifier)
    for (std::uint8_t m : kAllModifierSets) cases.push_back({vk, m, Codes({code})});

  for (const Case& c : cases) {
    // Without this the codes of earlier rows would pile up in front of the one being checked.
    k.KeyBuffer.clear();
    DispatchMainEvent(k, KeyDown(c.vk, c.mods));
    EXPECT_EQ(k.KeyBuffer, c.codes)
        << "key 0x" << std::hex << c.vk << " modifiers " << int(c.mods);
  }
}

TEST_F(Keys, CharacterKeysArriveThroughTheirText) {
  // Leaves nothing in the buffer; otherwise the letter would count twice, once here and once
  // through its text.
  DispatchMainEvent(k, KeyDown('S', kNone));
  DispatchMainEvent(k, Text("s"));
  DispatchMainEvent(k, Text("+\xE4\r"));  // a Windows-1252 umlaut; CR becomes 23
  EXPECT_EQ(k.KeyBuffer, "s+\xE4" + Codes({23}));
  std::uint8_t key = 13;
  // The key goes in by reference, so the caller sees the translated code: 13 would otherwise read
  // as cursor left.
  OnKeyPressed(k, key);
  EXPECT_EQ(key, 23);  // replaced in the event's key, too
}

TEST_F(Keys, CtrlCEndsTheProgramOnlyWithCtrlAlone) {
  EXPECT_THROW(DispatchMainEvent(k, KeyDown('C', kC)), ProgramTerminated);
  // The exception comes before a code is stored.
  EXPECT_TRUE(k.KeyBuffer.empty());
  EXPECT_NO_THROW(DispatchMainEvent(k, KeyDown('C', kC | kS)));
  EXPECT_NO_THROW(DispatchMainEvent(k, KeyDown('C', kC | kA)));
  EXPECT_NO_THROW(DispatchMainEvent(k, KeyDown('X', kC)));
  // 3 is Ctrl+Shift+C and 24 is Ctrl+X; Ctrl+Alt+C added nothing.
  EXPECT_EQ(k.KeyBuffer, Codes({3, 24}));
}

TEST(KeysRunTest, CtrlCEndsARunInTheOrderlyWay) {
  HeadlessBackend b;
  b.PushPause(10'000);
  b.PushKey('C', kModCtrl);
  b.PushText("late");
  Kernel k;
  int steps = 0;
  EXPECT_EQ(RunApplication(k, b, [] {}, [&steps] { ++steps; }), 0);
  // The text "late" is still queued, so the run ended at Ctrl+C and not because the script ran
  // out.
  EXPECT_EQ(b.Pending(), 1u);
  // The 10,000 microsecond pause holds about ten ticks of one millisecond; one more or less is
  // accepted.
  EXPECT_GE(steps, 9);
  EXPECT_LE(steps, 11);
}

TEST_F(Keys, BufferHoldsAtMost255CodesInOrder) {
  // Even turns send Delete (22), odd ones Left (13). The last 45 of the 300 find the buffer full,
  // so the oldest codes survive.
  for (int i = 0; i < 300; ++i) DispatchMainEvent(k, KeyDown(i % 2 ? kVkLeft : kVkDelete, kNone));
  ASSERT_EQ(k.KeyBuffer.size(), 255u);
  DispatchMainEvent(k, Text("q"));  // full: dropped
  EXPECT_EQ(TakeKey(k), 22);
  EXPECT_EQ(TakeKey(k), 13);
  DispatchMainEvent(k, Text("qr"));  // two free places now
  EXPECT_EQ(k.KeyBuffer.size(), 255u);
  // Two codes were taken, leaving 253, so the new ones land at indexes 253 and 254.
  EXPECT_EQ(k.KeyBuffer.substr(253), "qr");
  int n = 0;
  while (KeyWaiting(k)) {
    TakeKey(k);
    ++n;
  }
  EXPECT_EQ(n, 255);
  EXPECT_EQ(TakeKey(k), 0);  // empty: 0, nothing changes
  EXPECT_FALSE(KeyWaiting(k));
}

TEST_F(Keys, TakeKeyGivesCodesInEventOrder) {
  DispatchMainEvent(k, KeyDown(kVkF3, kNone));
  DispatchMainEvent(k, Text("e"));
  DispatchMainEvent(k, KeyDown(kVkEscape, kNone));
  DispatchMainEvent(k, KeyDown(kVkUp, kC));
  DispatchMainEvent(k, Text("\xFF"));  // the top byte comes back as 255, not negative
  const int expected[] = {3, 'e', 27, 15, 255};
  for (int code : expected) EXPECT_EQ(TakeKey(k), code);
  EXPECT_EQ(TakeKey(k), 0);
}

TEST_F(Keys, KeyPressEndsATextScreenAndStaysInTheBuffer) {
  k.TextScreenShown = true;
  DispatchMainEvent(k, KeyDown(kVkLeft, kNone));  // a key-down alone does not end it
  EXPECT_TRUE(k.TextScreenShown);
  DispatchMainEvent(k, KeyDown(kVkReturn, kNone));
  EXPECT_FALSE(k.TextScreenShown);
  // 13 is the code of Left, 23 that of Return; ending the text screen did not use up the key.
  EXPECT_EQ(k.KeyBuffer, Codes({13, 23}));
}

TEST_F(Keys, MouseStateThroughImageAndWindow) {
  using T = Event::Type;
  constexpr int kOver = 100, kBelow = kGrafikBmpHeight + 50;
  struct Step {
    Event event;
    int x, y, buttons;     // MouseX, MouseY, MouseButtons afterwards
    bool textScreenEnded;  // the event ends a shown text screen
  };
  // The steps build on each other: an event that is not reported leaves position and buttons as
  // the step before set them. Left counts 1 and right 2, while the middle button is ignored, so
  // right plus middle gives 2. Moves update the state but do not end a text screen.
  const Step steps[] = {
      {Mouse(T::MouseMove, 5, kOver, kButtonLeft | kButtonRight), 5, kOver, 3, false},
      {Mouse(T::MouseMove, 6, kOver, kButtonRight | kButtonMiddle), 6, kOver, 2, false},
      {Mouse(T::MouseMove, 7, kBelow, kButtonMiddle), 7, kBelow, 0, false},
      // Over the image a press is not reported, its release is (without the button).
      {Mouse(T::MouseDown, 8, kOver, kButtonLeft, kButtonLeft), 7, kBelow, 0, false},
      {Mouse(T::MouseUp, 9, kOver, 0, kButtonLeft), 9, kOver, 0, true},
      // Below it a press is reported and its release is not.
      {Mouse(T::MouseDown, 10, kBelow, kButtonLeft, kButtonLeft), 10, kBelow, 1, true},
      {Mouse(T::MouseDown, 11, kBelow, kButtonLeft | kButtonRight, kButtonRight), 11, kBelow, 3,
       true},
      {Mouse(T::MouseUp, 12, kBelow, kButtonLeft, kButtonRight), 11, kBelow, 3, false},
      {Mouse(T::MouseUp, 13, kBelow, 0, kButtonLeft), 11, kBelow, 3, false},
      // The image keeps the mouse from its press: released below, still its release.
      {Mouse(T::MouseDown, 14, kOver, kButtonRight, kButtonRight), 11, kBelow, 3, false},
      {Mouse(T::MouseUp, 15, kBelow, 0, kButtonRight), 15, kBelow, 0, true},
  };
  int i = 0;
  for (const Step& s : steps) {
    // Shown again before each event, since an earlier step may have ended it; the mouse state is
    // deliberately carried over.
    k.TextScreenShown = true;
    DispatchMainEvent(k, s.event);
    EXPECT_EQ(k.MouseX, s.x) << "step " << i;
    EXPECT_EQ(k.MouseY, s.y) << "step " << i;
    EXPECT_EQ(k.MouseButtons, s.buttons) << "step " << i;
    EXPECT_EQ(k.TextScreenShown, !s.textScreenEnded) << "step " << i;
    ++i;
  }
  EXPECT_TRUE(k.KeyBuffer.empty());  // clicks are no keys
}

TEST_F(Keys, WaitMillisecondsOnTheBackendClock) {
  HeadlessBackend b;
  k.backend = &b;
  for (int ms : {0, 1, 2, 32, 1000}) {
    const std::int64_t before = b.NowMicros();
    WaitMilliseconds(k, ms);
    const std::int64_t elapsed = b.NowMicros() - before;
    // The wait must run strictly longer than asked, by less than two milliseconds: for 32 the
    // clock moves more than 32,000 and less than 34,000 microseconds. Even a wait of 0 moves it.
    EXPECT_GT(elapsed, ms * 1000LL) << ms;
    EXPECT_LT(elapsed, ms * 1000LL + 2000) << ms;
  }
  // Negative times return at once and leave the clock alone, unlike 0.
  for (int ms : {-1, -1000}) {
    const std::int64_t before = b.NowMicros();
    WaitMilliseconds(k, ms);
    EXPECT_EQ(b.NowMicros(), before) << ms;
  }
  // The backend is local and dies before the fixture's Kernel, which must not keep a pointer to
  // it.
  k.backend = nullptr;
}

}  // namespace
}  // namespace kernel

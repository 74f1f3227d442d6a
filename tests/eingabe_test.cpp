// The input dialog and its three questions, run through the real kernel on the headless backend.
#include "kernel/window/eingabe.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/window/fenstergraf.h"
#include "kernel/backend/headless_backend.h"
#include "kernel/drawing/text.h"

namespace kernel {
namespace {

// ---- layout ----

struct LayoutCase {
  int promptWidth, chars;
  int dialog, editW, editL, ok, esc, labelL;
};

TEST(DialogLayout, QuestionsInSequenceCarryTheEditWidth) {
  const std::vector<std::vector<LayoutCase>> sequences = {
      {
          {200, 1, 344, 150, 97, 58, 197, 72},
          {500, 30, 590, 450, 70, 140, 361, 45},
          {200, 10, 520, 150, 185, 116, 313, 160},
          {200, 1, 344, 150, 97, 58, 197, 72},
      },
      {
          {500, 30, 590, 450, 70, 140, 361, 45},
          {200, 9, 475, 150, 162, 101, 283, 137},  // the edit left 450 shrinks to 3 x 135
      },
  };
  for (const auto& seq : sequences) {
    int editWidth = 121;
    for (const auto& c : seq) {
      SCOPED_TRACE(testing::Message() << c.promptWidth << " px, " << c.chars << " chars");
      const DialogLayout l = ComputeDialogLayout(c.promptWidth, c.chars, editWidth);
      EXPECT_EQ(l.dialogWidth, c.dialog);
      EXPECT_EQ(l.editWidth, c.editW);
      EXPECT_EQ(l.editLeft, c.editL);
      EXPECT_EQ(l.okLeft, c.ok);
      EXPECT_EQ(l.escLeft, c.esc);
      EXPECT_EQ(l.labelWidth, c.promptWidth);
      EXPECT_EQ(l.labelLeft, c.labelL);
      EXPECT_EQ(editWidth, c.editW);  // what the next question starts from
    }
  }
}

TEST(DialogLayout, TheThirdQuestionAskedFirstIsNarrow) {
  int editWidth = 121;
  const DialogLayout l = ComputeDialogLayout(200, 10, editWidth);
  EXPECT_EQ(l.dialogWidth, 344);
  EXPECT_EQ(l.editWidth, 150);
  EXPECT_EQ(l.editLeft, 97);
}

TEST(DialogLayout, AbsurdInputsGiveSaneNumbers) {
  const int inputs[][2] = {{-5, -3}, {INT_MAX, INT_MAX}, {0, INT_MAX}, {INT_MAX, 0}};
  for (const auto& in : inputs) {
    SCOPED_TRACE(testing::Message() << in[0] << " " << in[1]);
    int editWidth = INT_MAX;
    const DialogLayout l = ComputeDialogLayout(in[0], in[1], editWidth);
    EXPECT_GE(l.dialogWidth, 344);
    EXPECT_GE(l.editWidth, 150);
    EXPECT_GE(l.okLeft, 0);
    EXPECT_GT(l.escLeft, l.okLeft);
    EXPECT_LE(l.editLeft + l.editWidth, l.dialogWidth);
    EXPECT_GT(editWidth, 0);
  }
}

TEST(DialogLayout, ADialogWiderThanTheScreenIsNarrowedToIt) {
  int editWidth = 121;
  const DialogLayout wide = ComputeDialogLayout(300, 200, editWidth);  // 3000 px of answer
  ASSERT_GT(wide.dialogWidth, 1280);
  const DialogLayout l = FitDialogLayout(wide, 1280);
  EXPECT_EQ(l.dialogWidth, 1280);
  EXPECT_EQ(l.editWidth, 1210);
  EXPECT_EQ(l.editLeft, 35);
  EXPECT_EQ(l.okLeft, (1280 - 81 - 89) / 3);
  EXPECT_EQ(l.labelLeft, (1280 - 300) / 2);
  int again = 121;
  const DialogLayout fits = ComputeDialogLayout(200, 1, again);
  const DialogLayout same = FitDialogLayout(fits, 1280);
  EXPECT_EQ(same.dialogWidth, fits.dialogWidth);
  EXPECT_EQ(same.editLeft, fits.editLeft);
}

// ---- whole runs on the headless backend ----

// The program's hook protocol: StepProc starts the set-up while Started is false, and the
// set-up works only while the main window is active.
struct Harness {
  std::function<void()> setup;
  int startEntries = 0, setups = 0, steps = 0;
  bool nestedAsk = false;     // a nested tick asks a question once
  bool nestedAsked = false;
};
Harness h;

void TestStart(Kernel& k) {
  ++h.startEntries;
  if (!MainWindowActive(k)) return;
  ++h.setups;
  h.setup();
  k.Started = true;
}

void TestStep(Kernel& k) {
  ++h.steps;
  if (h.nestedAsk && !h.nestedAsked && !MainWindowActive(k)) {
    h.nestedAsked = true;
    std::string s = "x";
    AskString(k.dialog, "nested", s);
  }
  if (!k.Started) k.StartProc();
}

int RunProgramWith(Kernel& k, HeadlessBackend& be, std::function<void()> setup) {
  h = Harness{};
  h.setup = std::move(setup);
  return RunApplication(k, be, [&k] { TestStart(k); }, [&k] { TestStep(k); });
}

// One scripted input to the dialog.
struct In {
  enum Kind { Key, Text } kind;
  int key = 0;
  std::uint8_t mods = 0;
  std::string text;
};
In K(int vk, std::uint8_t mods = 0) { return {In::Key, vk, mods, {}}; }
In T(std::string s) { return {In::Text, 0, 0, std::move(s)}; }

// Mouse events are delivered whether a dialog is up or not: a lone Shift key, which the
// dialog ignores, holds them back until it is.
void AwaitDialog(HeadlessBackend& be) { be.PushKey(kVkShift, kModShift, WindowId::Dialog); }

void Script(HeadlessBackend& be, const std::vector<In>& ins) {
  for (const In& i : ins) {
    if (i.kind == In::Key) be.PushKey(i.key, i.mods, WindowId::Dialog);
    else be.PushText(i.text, WindowId::Dialog);
  }
}

struct EditCase {
  const char* name;
  std::string start;
  std::vector<In> ins;
  std::string expected;
};

TEST(AskString, EditsTheAnswerLikeAnEditBox) {
  const EditCase cases[] = {
      {"default kept", "32", {K(kVkReturn)}, "32"},
      {"typing replaces the selection", "32", {T("1000"), K(kVkReturn)}, "1000"},
      {"right collapses, backspace", "abc", {K(kVkRight), K(kVkBack), K(kVkBack), T("x"), K(kVkReturn)}, "ax"},
      {"left collapses to the start", "abc", {K(kVkLeft), T("_"), K(kVkReturn)}, "_abc"},
      {"home and delete", "abc", {K(kVkHome), K(kVkDelete), T("Z"), K(kVkReturn)}, "Zbc"},
      {"shift home selects back", "hello", {K(kVkEnd), K(kVkLeft), K(kVkLeft), K(kVkHome, kModShift), T("J"), K(kVkReturn)}, "Jlo"},
      {"shift left then delete", "hello", {K(kVkEnd), K(kVkLeft, kModShift), K(kVkLeft, kModShift), K(kVkDelete), K(kVkReturn)}, "hel"},
      {"backspace at the start does nothing", "ab", {K(kVkHome), K(kVkBack), K(kVkReturn)}, "ab"},
      {"delete at the end does nothing", "ab", {K(kVkEnd), K(kVkDelete), K(kVkReturn)}, "ab"},
      {"Windows-1252 bytes pass", "", {T("\xE4\xDF"), K(kVkReturn)}, "\xE4\xDF"},
      {"control bytes are no text", "", {T("a\x07\x0D" "b"), K(kVkReturn)}, "ab"},
      {"everything deleted", "abc", {K(kVkBack), K(kVkReturn)}, ""},
      {"tab to OK, space presses it", "7", {T("9"), K(kVkTab), K(kVkSpace)}, "9"},
      {"text goes nowhere while OK has the focus", "7", {K(kVkTab), T("x"), K(kVkReturn)}, "7"},
      {"tab round returns to the edit, all selected", "7", {K(kVkEnd), K(kVkTab), K(kVkTab), K(kVkTab), T("q"), K(kVkReturn)}, "q"},
      {"shift tab goes back to the edit", "7", {K(kVkTab), K(kVkTab, kModShift), T("w"), K(kVkReturn)}, "w"},
      {"ctrl a selects all", "abc", {K(kVkEnd), K('A', kModCtrl), T("n"), K(kVkReturn)}, "n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessBackend be;
    Kernel k;
    Script(be, c.ins);
    std::string answer = "unset";
    const int rc = RunProgramWith(k, be, [&] {
      answer = c.start;
      AskString(k.dialog, "Frage", answer);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(answer, c.expected);
    EXPECT_FALSE(be.dialogShown);
    EXPECT_FALSE(be.stalled);
  }
}

TEST(AskString, TicksGoOnWhileTheDialogWaitsAndStartNoSecondSetUp) {
  HeadlessBackend be;
  Kernel k;
  be.PushPause(50'000);
  be.PushKey(kVkReturn, 0, WindowId::Dialog);
  int stepsBefore = 0, stepsAfter = 0;
  bool activeInside = true;
  RunProgramWith(k, be, [&] {
    stepsBefore = h.steps;
    std::string s = "a";
    AskString(k.dialog, "Frage", s);
    stepsAfter = h.steps;
    activeInside = MainWindowActive(k);
  });
  EXPECT_GE(stepsAfter - stepsBefore, 40);  // 50 ms of 1 ms ticks
  EXPECT_EQ(h.setups, 1);
  EXPECT_GT(h.startEntries, 1);  // nested ticks did call StartProc, which refused
  EXPECT_TRUE(activeInside);     // active again once the dialog has closed
}

TEST(AskString, ANestedQuestionIsRefusedAndTheWaitingOneIsUnharmed) {
  HeadlessBackend be;
  Kernel k;
  be.PushPause(10'000);
  be.PushText("ok", WindowId::Dialog);
  be.PushKey(kVkReturn, 0, WindowId::Dialog);
  std::string answer = "first";
  RunProgramWith(k, be, [&] {
    h.nestedAsk = true;
    AskString(k.dialog, "Frage", answer);
  });
  EXPECT_TRUE(h.nestedAsked);
  EXPECT_EQ(answer, "ok");
  ASSERT_EQ(be.errors.size(), 1u);
  EXPECT_NE(be.errors[0].find("already"), std::string::npos) << be.errors[0];
  EXPECT_EQ(be.dialogShows, 1);
}

TEST(AskString, CaptionAndPlacement) {
  HeadlessBackend be(1280, 1024);
  Kernel k;
  be.SetClientSize(1000, 700);  // a main window smaller than the screen
  be.PushKey(kVkReturn, 0, WindowId::Dialog);
  be.PushKey(kVkReturn, 0, WindowId::Dialog);
  struct Seen {
    int x, y, w, h;
    std::string caption;
  };
  std::vector<Seen> seen;
  RunProgramWith(k, be, [&] {
    std::string s = "a";
    AskString(k.dialog, "", s);  // first showing: centred on the screen
    seen.push_back({be.dialogX, be.dialogY, be.dialogW, be.dialogH, be.dialogCaption});
    k.dialog.DialogLanguage = 2;
    AskString(k.dialog, "", s);  // then centred on the main window's client area
    seen.push_back({be.dialogX, be.dialogY, be.dialogW, be.dialogH, be.dialogCaption});
  });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].x, (1280 - 344) / 2);
  EXPECT_EQ(seen[0].y, (1024 - (167 + 2 * 4 + 19)) / 2);  // client, frames, title bar
  EXPECT_EQ(seen[0].w, 336);
  EXPECT_EQ(seen[0].h, 167);
  EXPECT_EQ(seen[0].caption, "Eingabe");
  EXPECT_EQ(seen[1].x, (1000 - 344) / 2);
  EXPECT_EQ(seen[1].y, (700 - (167 + 2 * 4 + 19)) / 2);
  EXPECT_EQ(seen[1].caption, "Input");
}

int CountColor(const Canvas& c, Rect r, Color col) {
  int n = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) n += c.GetPixel(x, y) == col;
  return n;
}
int CountNot(const Canvas& c, Rect r, Color col) { return r.w * r.h - CountColor(c, r, col); }

constexpr Color kWhite = MakeColor(255, 255, 255);

TEST(AskString, PaintsPromptEditAndButtons) {
  HeadlessBackend be;
  Kernel k;
  be.PushKey(kVkReturn, 0, WindowId::Dialog);
  const std::string prompt = "Wie weit?";
  DialogLayout layout;
  RunProgramWith(k, be, [&] {
    std::string s = "42";
    AskString(k.dialog, prompt, s);
    layout = k.dialog.layout;
  });
  const Canvas& f = be.lastDialogFrame;
  const int promptWidth = TextWidth(GetFont("MS Sans Serif", 15, true), prompt);
  ASSERT_GT(promptWidth, 30);
  EXPECT_EQ(f.width, layout.dialogWidth - 8);
  EXPECT_EQ(f.height, 167);
  EXPECT_EQ(layout.labelLeft, (layout.dialogWidth - promptWidth) / 2);
  // The prompt in the label, nothing above it.
  EXPECT_GT(CountNot(f, {layout.labelLeft, 24, promptWidth, 20}, kWhite), 20);
  EXPECT_EQ(CountNot(f, {0, 0, f.width, 24}, kWhite), 0);
  EXPECT_EQ(CountNot(f, {0, 24, layout.labelLeft - 1, 20}, kWhite), 0);
  // The default answer is selected (dark blue behind it) inside the edit box.
  const Rect edit{layout.editLeft, 65, layout.editWidth, 21};
  EXPECT_GT(CountColor(f, edit, MakeColor(0, 0, 128)), 10);
  // Green check mark on OK, red sign on Abbruch, both buttons drawn off the white.
  const Rect ok{layout.okLeft, 108, 81, 29}, esc{layout.escLeft, 108, 89, 29};
  EXPECT_GT(CountColor(f, {ok.x, ok.y, 22, 29}, MakeColor(0, 192, 0)), 10);
  EXPECT_GT(CountColor(f, {esc.x, esc.y, 20, 29}, MakeColor(208, 0, 0)), 10);
  EXPECT_EQ(CountColor(f, {esc.x, esc.y, 20, 29}, MakeColor(0, 192, 0)), 0);
  EXPECT_GT(CountNot(f, {ok.x + 22, ok.y + 4, 55, 21}, MakeColor(232, 232, 232)), 10);
  EXPECT_EQ(CountNot(f, {0, 140, f.width, 27}, kWhite), 0);  // below the buttons
}

TEST(AskString, ToolTipsFollowThePointer) {
  struct Move {
    int x, y;
  };
  struct Case {
    const char* name;
    std::string dialogHint;
    std::vector<Move> moves;
    bool tip;
  };
  // Prompt "" and one character: dialog 344, OK at 58, Abbruch at 197.
  const Case cases[] = {
      {"over Abbruch", "", {{240, 120}}, true},
      {"over Abbruch, then away", "", {{240, 120}, {150, 40}}, false},
      {"over OK", "", {{98, 120}}, false},
      {"dialog hint anywhere", "Hilfe", {{150, 40}}, true},
  };
  const Color tipBack = MakeColor(255, 255, 225);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessBackend be;
    Kernel k;
    AwaitDialog(be);
    for (const Move& m : c.moves) {
      be.PushMouse(Event::Type::MouseMove, m.x, m.y, 0, 0, WindowId::Dialog);
      be.PushPause(1'000);
    }
    RunProgramWith(k, be, [&] {  // the script runs out with the dialog open: the run quits there
      k.dialog.DialogHint = c.dialogHint;
      std::string s = "a";
      AskString(k.dialog, "", s);
    });
    const Canvas& f = be.lastDialogFrame;
    const int tipPixels = CountColor(f, {0, 0, f.width, f.height}, tipBack);
    if (c.tip) {
      EXPECT_GT(tipPixels, 100);
    } else {
      EXPECT_EQ(tipPixels, 0);
    }
  }
}

// The dialog repaints only what changed when it can: every frame it presents must equal a
// whole paint of the same state on a fresh canvas.
class FrameChecker : public HeadlessBackend {
 public:
  explicit FrameChecker(const Kernel& k) : k_(k) {}
  void PresentDialog(const Canvas& canvas) override {
    HeadlessBackend::PresentDialog(canvas);
    EingabeState whole = k_.dialog;
    whole.painted = {};
    whole.canvas = Canvas{};
    whole.canvas.Resize(canvas.width, canvas.height, MakeColor(1, 2, 3));
    DrawEingabeDialog(whole);
    ++frames;
    if (whole.canvas.pixels != canvas.pixels) differing.push_back(frames);
  }
  int frames = 0;
  std::vector<int> differing;  // the numbers of the frames that differ

 private:
  const Kernel& k_;
};

TEST(AskString, EveryFrameEqualsAWholePaintOfItsState) {
  Kernel k;
  FrameChecker be(k);
  // First question: typing, focus moving over the buttons and back, a button held while
  // the pointer leaves and comes back, the cancel button's tip coming and going.
  Script(be, {T("12"), K(kVkBack), K(kVkTab), K(kVkTab), T("x"), K(kVkTab, kModShift),
              K(kVkTab), K(kVkTab), T("3")});
  // Prompt "Erste Frage" and two characters: dialog 344, OK at 58, Abbruch at 197.
  be.PushMouse(Event::Type::MouseMove, 98, 120, 0, 0, WindowId::Dialog);
  be.PushMouse(Event::Type::MouseDown, 98, 120, kButtonLeft, kButtonLeft, WindowId::Dialog);
  be.PushMouse(Event::Type::MouseMove, 98, 20, kButtonLeft, 0, WindowId::Dialog);
  be.PushMouse(Event::Type::MouseMove, 98, 121, kButtonLeft, 0, WindowId::Dialog);
  be.PushMouse(Event::Type::MouseUp, 98, 20, 0, kButtonLeft, WindowId::Dialog);
  be.PushMouse(Event::Type::MouseMove, 240, 120, 0, 0, WindowId::Dialog);
  be.PushMouse(Event::Type::MouseMove, 150, 90, 0, 0, WindowId::Dialog);
  Script(be, {K(kVkTab), K(kVkTab), T("4"), K(kVkReturn)});  // the focus back in the edit
  // Second question, another prompt just as wide; a number that is refused asks the same
  // question again.
  Script(be, {T("a"), K(kVkReturn), K(kVkBack), T("5"), K(kVkReturn)});
  // Third question, a shorter prompt in a dialog of the same size.
  Script(be, {T("7"), K(kVkReturn)});
  // Fourth question: a prompt too long for the narrow dialog widens it.
  Script(be, {K(kVkEnd), T("6"), K(kVkReturn)});
  RunProgramWith(k, be, [&] {
    std::string s = "ab";
    AskString(k.dialog, "Erste Frage", s);
    double v = 0;
    std::string t = "1";
    AskReal(k.dialog, "Frage Erste", t, v);
    s = "c";
    AskString(k.dialog, "Zwei", s);
    AskString(k.dialog, std::string(60, 'W'), s);
  });
  EXPECT_EQ(be.dialogShows, 5);
  EXPECT_GT(be.frames, 20);
  EXPECT_TRUE(be.differing.empty()) << "first differing frame " << be.differing.front();
}

TEST(AskString, MouseClickInTheEditPlacesTheCaretAtTheNearestBoundary) {
  // Prompt "" and six characters: the edit is 150 wide at 97, its text from 101.
  const Font& font = GetFont("MS Sans Serif", 11, true);
  const int abc = TextWidth(font, "abc");
  const int d = TextWidth(font, "d");
  ASSERT_GT(d, 3);
  const struct {
    int x;
    const char* expected;
  } cases[] = {
      {101 + abc + 1, "abcXdef"},      // just right of the boundary before "d"
      {101 + abc + d - 1, "abcdXef"},  // in "d", nearer its right side
      {99, "Xabcdef"},                 // in the margin left of the text
      {240, "abcdefX"},                // right of the text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    HeadlessBackend be;
    Kernel k;
    AwaitDialog(be);
    be.PushMouse(Event::Type::MouseDown, c.x, 75, kButtonLeft, kButtonLeft, WindowId::Dialog);
    be.PushMouse(Event::Type::MouseUp, c.x, 75, 0, kButtonLeft, WindowId::Dialog);
    be.PushText("X", WindowId::Dialog);
    be.PushKey(kVkReturn, 0, WindowId::Dialog);
    std::string s;
    RunProgramWith(k, be, [&] {
      s = "abcdef";
      AskString(k.dialog, "", s);
    });
    EXPECT_EQ(s, c.expected);
  }
}

// Columns of the edit box that are black over the whole text cell: the caret.
std::vector<int> CaretColumns(const Canvas& f, const DialogLayout& l) {
  const int cell = TextHeight(GetFont("MS Sans Serif", 11, true));
  const int top = 67 + (17 - cell) / 2;
  std::vector<int> cols;
  for (int x = l.editLeft + 2; x < l.editLeft + l.editWidth - 2; ++x) {
    bool all = true;
    for (int y = top; y < top + cell; ++y) all = all && f.GetPixel(x, y) == MakeColor(0, 0, 0);
    if (all) cols.push_back(x);
  }
  return cols;
}

TEST(AskString, LongTextScrollsSoTheCaretStaysInTheBox) {
  struct Case {
    const char* name;
    std::vector<In> ins;
    bool caretRight;  // caret near the right end of the box, else near the left
  };
  const Case cases[] = {
      {"typed past the end", {T(std::string(40, '8'))}, true},
      {"then home", {T(std::string(40, '8')), K(kVkHome)}, false},
      {"then home and end", {T(std::string(40, '8')), K(kVkHome), K(kVkEnd)}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessBackend be;
    Kernel k;
    Script(be, c.ins);
    DialogLayout layout;
    RunProgramWith(k, be, [&] {  // the script runs out with the dialog open
      layout = k.dialog.layout;
      std::string s = "";
      AskString(k.dialog, "", s);
    });
    layout = k.dialog.layout;
    const Canvas& f = be.lastDialogFrame;
    const Rect box{layout.editLeft, 65, layout.editWidth, 21};
    EXPECT_EQ(CountNot(f, {box.x + box.w, 60, 20, 30}, kWhite), 0);  // nothing leaks out
    const std::vector<int> caret = CaretColumns(f, layout);
    ASSERT_EQ(caret.size(), 1u);
    if (c.caretRight) {
      EXPECT_GE(caret[0], box.x + box.w - 8);
    } else {
      EXPECT_LE(caret[0], box.x + 6);
    }
  }
}

TEST(Cancel, EscOrAClickOnAbbruchEndsTheProgram) {
  struct Case {
    const char* name;
    std::function<void(HeadlessBackend&)> script;
    bool returns;
  };
  const Case cases[] = {
      {"Esc", [](HeadlessBackend& be) { be.PushKey(kVkEscape, 0, WindowId::Dialog); }, false},
      {"click on Abbruch",
       [](HeadlessBackend& be) {
         be.PushMouse(Event::Type::MouseDown, 240, 120, kButtonLeft, kButtonLeft, WindowId::Dialog);
         be.PushMouse(Event::Type::MouseUp, 240, 120, 0, kButtonLeft, WindowId::Dialog);
         be.PushKey(kVkReturn, 0, WindowId::Dialog);
       },
       false},
      {"pressed on Abbruch, released elsewhere",
       [](HeadlessBackend& be) {
         be.PushMouse(Event::Type::MouseDown, 240, 120, kButtonLeft, kButtonLeft, WindowId::Dialog);
         be.PushMouse(Event::Type::MouseUp, 150, 20, 0, kButtonLeft, WindowId::Dialog);
         be.PushKey(kVkReturn, 0, WindowId::Dialog);
       },
       true},
      {"enter presses OK even with the focus on Abbruch",
       [](HeadlessBackend& be) {
         be.PushKey(kVkTab, 0, WindowId::Dialog);
         be.PushKey(kVkTab, 0, WindowId::Dialog);
         be.PushKey(kVkReturn, 0, WindowId::Dialog);
       },
       true},
      {"space on Abbruch after two tabs",
       [](HeadlessBackend& be) {
         be.PushKey(kVkTab, 0, WindowId::Dialog);
         be.PushKey(kVkTab, 0, WindowId::Dialog);
         be.PushKey(kVkSpace, 0, WindowId::Dialog);
       },
       false},
      {"click on OK closes",
       [](HeadlessBackend& be) {
         be.PushMouse(Event::Type::MouseDown, 98, 120, kButtonLeft, kButtonLeft, WindowId::Dialog);
         be.PushMouse(Event::Type::MouseUp, 98, 120, 0, kButtonLeft, WindowId::Dialog);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessBackend be;
    Kernel k;
    AwaitDialog(be);
    c.script(be);
    bool returned = false;
    int stepsAfter = -1;
    const int rc = RunProgramWith(k, be, [&] {
      std::string s = "a";
      AskString(k.dialog, "", s);  // prompt "" and one character: Abbruch at 197..285
      returned = true;
      stepsAfter = h.steps;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(returned, c.returns);
    EXPECT_FALSE(be.dialogShown);
    EXPECT_FALSE(be.stalled);
    EXPECT_FALSE(be.timedOut);
  }
}

TEST(AskChar, TakesTheLastCharacterAndKeepsTheOldOneForNothing) {
  struct Case {
    char start;
    std::vector<In> ins;
    char expected;
  };
  const Case cases[] = {
      {'n', {K(kVkEnd), T("j"), K(kVkReturn)}, 'j'},  // "nj"
      {'n', {T("ja"), K(kVkReturn)}, 'a'},
      {'n', {K(kVkReturn)}, 'n'},
      {'n', {K(kVkBack), K(kVkReturn)}, 'n'},  // empty answer: the old character stays
  };
  for (const auto& c : cases) {
    HeadlessBackend be;
    Kernel k;
    Script(be, c.ins);
    char ch = 0;
    RunProgramWith(k, be, [&] {
      ch = c.start;
      AskChar(k.dialog, "j/n ?", ch);
    });
    EXPECT_EQ(ch, c.expected);
  }
}

TEST(AskReal, AcceptsADecimalCommaAndKeepsTheTextAsTyped) {
  HeadlessBackend be;
  Kernel k;
  Script(be, {T("1,5"), K(kVkReturn)});
  std::string text;
  double value = 0;
  RunProgramWith(k, be, [&] {
    text = "3";
    AskReal(k.dialog, "Faktor", text, value);
  });
  EXPECT_EQ(value, 1.5);
  EXPECT_EQ(text, "1,5");
  EXPECT_EQ(be.dialogShows, 1);
}

TEST(AskReal, AsksAgainWithTheRejectedTextAndABellCharacterEachTime) {
  struct Case {
    const char* name;
    std::vector<In> ins;
    int shows;
    double value;
    std::string text;
  };
  const Case cases[] = {
      // The second question offers "1,5x": End and Backspace make it "1,5".
      {"rejected text offered again", {T("1,5x"), K(kVkReturn), K(kVkEnd), K(kVkBack), K(kVkReturn)}, 2, 1.5, "1,5"},
      {"two dots, then 2", {T("1.5.3"), K(kVkReturn), T("2"), K(kVkReturn)}, 2, 2.0, "2"},
      {"empty, then 3", {K(kVkBack), K(kVkReturn), T("3"), K(kVkReturn)}, 2, 3.0, "3"},
      {"twice wrong", {T("x"), K(kVkReturn), K(kVkReturn), T("-0.25e1"), K(kVkReturn)}, 3, -2.5, "-0.25e1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessBackend be;
    Kernel k;
    Script(be, c.ins);
    std::string text;
    double value = 0;
    int cursorBefore = 0, cursorAfter = 0, bellWidth = 0;
    RunProgramWith(k, be, [&] {
      bellWidth = TextWidth(DrawingFont(k.surface), "\x07");
      cursorBefore = k.surface.text.CursorX;
      text = "4";
      AskReal(k.dialog, "Faktor", text, value);
      cursorAfter = k.surface.text.CursorX;
    });
    EXPECT_EQ(be.dialogShows, c.shows);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(text, c.text);
    // One code-7 character written at the text cursor per rejection.
    ASSERT_GT(bellWidth, 0);
    EXPECT_EQ(cursorAfter - cursorBefore, (c.shows - 1) * bellWidth);
  }
}

}  // namespace
}  // namespace kernel

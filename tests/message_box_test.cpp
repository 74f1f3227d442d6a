// The error message box the kernel draws: what it shows, how it closes, how it ends the
// program, and its text wrapped inside the screen.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/drawing/text.h"
#include "kernel/window/message_box.h"
#include "tests/support/program_support.h"

namespace {

using kernel::Canvas;
using kernel::Color;
using kernel::MakeColor;
using kernel::WindowId;

const char* const kFactorPrompt = " Verkleinerung der Lichtgeschwindigkeit um den Faktor ";
const Color kIconRed = MakeColor(208, 0, 0);
const Color kCheckGreen = MakeColor(0, 192, 0);

// The questions asked: the prompts the log saw, without the one the dialog holds before its
// first question (the log sees it while the box is open, as a dialog is).
std::vector<std::string> Questions(const iotest::Program& p) {
  std::vector<std::string> q = p.Prompts();
  q.erase(std::remove(q.begin(), q.end(), "String-Eingabe"), q.end());
  return q;
}

long Count(const Canvas& c, Color colour) {
  return std::count(c.pixels.begin(), c.pixels.end(), colour);
}

// Whether `needle` lies somewhere in `hay`, pixel for pixel.
bool Contains(const Canvas& hay, const Canvas& needle) {
  for (int y = 0; y + needle.height <= hay.height; ++y) {
    for (int x = 0; x + needle.width <= hay.width; ++x) {
      bool same = true;
      for (int j = 0; same && j < needle.height; ++j)
        for (int i = 0; same && i < needle.width; ++i)
          same = hay.pixels[static_cast<std::size_t>((y + j) * hay.width + x + i)] ==
                 needle.pixels[static_cast<std::size_t>(j * needle.width + i)];
      if (same) return true;
    }
  }
  return false;
}

// The message as the box's face draws it in black on white, cut to its ink.
Canvas Rendered(const std::string& text) {
  const kernel::Font& f = kernel::GetDialogFont(kernel::kDialogStyle.message);
  Canvas c;
  c.Resize(kernel::TextWidth(f, text), kernel::TextHeight(f), MakeColor(255, 255, 255));
  kernel::DrawTextRaw(c, f, 0, 0, text, MakeColor(0, 0, 0), nullptr);
  return c;
}

TEST(MessageBox, ShowsTheErrorDrawnAndWaitsForItsKey) {
  // A missing parameter file; the user leaves the box open and ends the program with
  // Ctrl+C in it: no question is asked.
  iotest::Program p;
  p.backend.closeMessageBoxes = false;
  p.backend.PushKey('C', kernel::kModCtrl, WindowId::Dialog, 2'000'000);
  ASSERT_EQ(p.RunLogged({"fehlt.par"}), 0);
  EXPECT_EQ(p.backend.errors, std::vector<std::string>{"Parameterdatei nicht gefunden: fehlt.par"});
  EXPECT_EQ(p.backend.dialogCaption, "Io");
  EXPECT_GE(p.backend.NowMicros(), 2'000'000) << "the box did not wait for its key";
  EXPECT_TRUE(Questions(p).empty()) << "a question came while the box was open";
  const Canvas& box = p.backend.lastDialogFrame;
  EXPECT_TRUE(Contains(box, Rendered("Parameterdatei nicht gefunden: fehlt.par")))
      << "the box does not show the message";
  EXPECT_GE(Count(box, kIconRed), 400) << "no error icon";
  EXPECT_GE(Count(box, kCheckGreen), 10) << "no OK button";
}

TEST(MessageBox, EnterEscSpaceCloseItThenTheRunGoesOnAndACloseRequestEndsIt) {
  struct Case {
    const char* what;
    int key;  // 0: a close request (SIGTERM, the window's close button)
  };
  for (const Case& c : {Case{"Enter", kernel::kVkReturn}, Case{"Esc", kernel::kVkEscape},
                        Case{"Space", kernel::kVkSpace}, Case{"close request", 0}}) {
    SCOPED_TRACE(c.what);
    iotest::Program p;
    p.backend.closeMessageBoxes = false;
    p.answerAt = 2'050'000;
    if (c.key) {
      p.backend.PushKey(c.key, 0, WindowId::Dialog, 2'000'000);
      p.Answer();
      p.Answer();
      p.Answer();
    } else {
      p.backend.PushQuit(2'000'000);
    }
    ASSERT_EQ(p.RunLogged({"fehlt.par"}), 0);
    EXPECT_GE(p.backend.NowMicros(), 2'000'000);
    if (!c.key) {
      EXPECT_TRUE(Questions(p).empty());
      continue;
    }
    ASSERT_FALSE(Questions(p).empty());
    EXPECT_EQ(Questions(p).front(), kFactorPrompt);
    // The questions came after the box was closed, none while it was open.
    for (const iotest::StepRecord& r : p.log) {
      if (r.prompt == kFactorPrompt) {
        EXPECT_GE(r.microsBefore, 2'000'000);
      }
    }
    EXPECT_EQ(p.sim.setup.FactorText, "1");
    EXPECT_FALSE(p.Steps().empty()) << "the run did not go on";
  }
}

TEST(MessageBox, HoldsTheRunWhileOpen) {
  // A snapshot refused in the middle of a run (its name is held by a folder): no step runs
  // while the box is open; after Enter the run goes on.
  iotest::Program p;
  p.backend.closeMessageBoxes = false;
  p.backend.SetClientSize(320, 240);
  iotest::WriteFile(p.workDir / "p.par", "Beispiel\nzweite Zeile\n2.5\nn\nj\nj\nj\n20\n");
  std::filesystem::create_directory(p.workDir / "Io01.gif");
  p.backend.PushText("s", WindowId::Main, 1'500'000);
  p.backend.PushKey(kernel::kVkReturn, 0, WindowId::Dialog, 3'000'000);
  p.backend.PushPause(500'000);
  p.backend.PushKey(kernel::kVkLeft);
  ASSERT_EQ(p.RunLogged({"p.par"}), 0);
  ASSERT_EQ(p.backend.errors.size(), 1u);
  EXPECT_NE(p.backend.errors[0].find("Io01.gif"), std::string::npos) << p.backend.errors[0];
  // The box opens as "s" comes, at 1.5 s; a step already under way may end after it.
  for (const iotest::StepRecord& r : p.log)
    EXPECT_FALSE(r.microsBefore >= 1'600'000 && r.microsBefore < 3'000'000)
        << "a step at " << r.microsBefore << " while the box was open";
  const auto after = std::count_if(p.log.begin(), p.log.end(), [](const iotest::StepRecord& r) {
    return r.microsBefore >= 3'000'000 && r.simTimeAfter != r.simTimeBefore;
  });
  EXPECT_GT(after, 0) << "the run did not go on after the box";
}

TEST(MessageBox, WrapsAtWordsInsideTheWidthAndBreaksAWordLongerThanALine) {
  const kernel::Font& f = kernel::GetDialogFont(kernel::kDialogStyle.message);
  const int width = 200;
  struct Case {
    std::string text;
    std::vector<std::string> words;  // in order, as the lines hold them
    std::size_t minLines;
  };
  const std::string longWord(120, 'W');
  const std::vector<Case> cases = {
      {"kurz", {"kurz"}, 1},
      {"Zeile eins\nZeile zwei", {"Zeile", "eins", "Zeile", "zwei"}, 2},
      {"Kein Speicherplatz mehr auf dem Datentr\xE4ger: /home/lehrer/Bilder/Io01.gif und so weiter",
       {}, 3},
      {longWord, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<std::string> lines = kernel::WrapMessage(f, c.text, width);
    EXPECT_GE(lines.size(), c.minLines);
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE(kernel::TextWidth(f, line), width) << line;
      joined += line;
    }
    // Nothing lost but the spaces and line breaks between lines.
    std::string letters;
    for (char ch : c.text)
      if (ch != ' ' && ch != '\n') letters += ch;
    joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
    EXPECT_EQ(joined, letters);
    if (!c.words.empty()) {
      std::vector<std::string> got;
      for (const std::string& line : lines) {
        std::size_t at = 0;
        while (at < line.size()) {
          const std::size_t sp = std::min(line.find(' ', at), line.size());
          got.push_back(line.substr(at, sp - at));
          at = sp + 1;
        }
      }
      EXPECT_EQ(got, c.words);
    }
  }
}

TEST(MessageBox, AnyMessageFitsTheScreen) {
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{390, 844}, std::pair{1920, 1080}}) {
    for (const std::string& message : {std::string("kurz"), std::string(5000, 'x'),
                                       [] { std::string s; for (int i = 0; i < 400; ++i) s += "Wort "; return s; }()}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + ", " + std::to_string(message.size()));
      kernel::MessageBoxState s;
      kernel::LayoutMessageBox(s, "Io", message, w, h);
      const auto& style = kernel::kDialogStyle;
      EXPECT_LE(s.canvas.width + 2 * style.frame, w);
      EXPECT_LE(s.canvas.height + 2 * style.frame + style.titleHeight, h);
      EXPECT_GE(Count(s.canvas, kCheckGreen), 10) << "OK is not inside the box";
      if (message.size() == 5000) {
        ASSERT_FALSE(s.lines.empty());
        EXPECT_EQ(s.lines.back().back(), '\x85') << "a cut message does not say it goes on";
      }
    }
  }
}

}  // namespace

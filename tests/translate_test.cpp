/*
 * Checks how German source texts are looked up, filled with values and turned into English, and
 * how the language is picked from the environment. The locale-name test passes names directly to
 * the matcher, while the fixture tests set environment variables first and then ask for the
 * language or a text. Those variables belong to the whole process, so the fixture saves them,
 * clears them and puts them back around each of its tests.
 */
#include "base/translate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

TEST(Translate, GermanTextsStandAsTheyAreAndValuesFillTheirPlaces) {
  EXPECT_STREQ(kernel::Tr("Abbruch"), "Abbruch");
  EXPECT_EQ(kernel::TrArgs("aus %1 Verfinsterungen", {"12"}), "aus 12 Verfinsterungen");
  // The number picks the value, not the position: %2 takes the second entry, "b", although it
  // comes first in the text.
  EXPECT_EQ(kernel::TrArgs("%2 vor %1", {"a", "b"}), "b vor a");
  EXPECT_EQ(kernel::TrArgs("100 % und %9", {"x"}), "100 % und %9");  // no value: left as written
  EXPECT_EQ(kernel::TrArgs("%1%1", {"ab"}), "abab");
  // A percent sign as the last character has no digit after it and must come through unchanged,
  // even with an empty value list.
  EXPECT_EQ(kernel::TrArgs("Ende %", {}), "Ende %");
}

// The four variables gettext reads, set for one test and put back after it.
class LanguageTest : public ::testing::Test {
 protected:
  // The order matches the parameters of Set and the slots of saved_, which are all paired by
  // index.
  static constexpr const char* kNames[4] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  // An empty optional means the variable was not set, which TearDown must tell apart from one set
  // to an empty string.
  std::optional<std::string> saved_[4];

  void SetUp() override {
    for (int i = 0; i < 4; ++i) {
      // The value is copied into a string before unsetenv, because the pointer from getenv need
      // not outlive a change to the environment.
      if (const char* v = std::getenv(kNames[i])) saved_[i] = v;
      ::unsetenv(kNames[i]);
    }
  }
  void TearDown() override {
    for (int i = 0; i < 4; ++i) {
      if (saved_[i]) ::setenv(kNames[i], saved_[i]->c_str(), 1);
      else ::unsetenv(kNames[i]);
    }
  }
  // A null pointer removes the variable, while "" sets it to an empty value; the table below needs
  // both.
  static void Set(const char* language, const char* all, const char* messages, const char* lang) {
    const char* values[4] = {language, all, messages, lang};
    for (int i = 0; i < 4; ++i) {
      if (values[i]) ::setenv(kNames[i], values[i], 1);
      else ::unsetenv(kNames[i]);
    }
  }
};

TEST(MatchLanguage, EveryFormOfALocaleNameMeansItsLanguage) {
  struct Case {
    const char* name;
    const char* language;  // "de" German, "" none, else the catalogue's
  };
  // The language part must match exactly, in case and length: "deu", "dE" and "Cx" give nothing,
  // while "C" and "POSIX" count as German.
  const Case cases[] = {
      {"de", "de"},          {"de.UTF-8", "de"},    {"de_AT", "de"},        {"de_DE@euro", "de"},
      {"de_CH.UTF-8", "de"}, {"de-AT", "de"},       {"de_DE.ISO-8859-1", "de"},
      {"C", "de"},           {"POSIX", "de"},       {"C.UTF-8", "de"},      {"C.utf8", "de"},
      {"en", "en"},          {"en_GB.UTF-8", "en"}, {"en_US@quot", "en"},   {"en-GB", "en"},
      {"fr", ""},            {"fr_FR.UTF-8", ""},   {"", ""},               {".UTF-8", ""},
      {"deu", ""},           {"dE", ""},            {"Cx", ""},             {"e", ""},
  };
  for (const Case& c : cases) {
    const kernel::LanguageMatch m = kernel::MatchLanguage(c.name);
    const std::string got = m.german ? "de" : m.catalogue ? m.catalogue->language : "";
    EXPECT_EQ(got, c.language) << '"' << c.name << '"';
    // The line computing got tests german first, so a result with both fields set would pass as
    // "de" there; this catches it.
    EXPECT_FALSE(m.german && m.catalogue) << c.name;
  }
}

TEST_F(LanguageTest, TheVariablesAreReadInGettextsOrderAndGermanIsLeftWhereNoCatalogueMatches) {
  struct Case {
    const char *language, *all, *messages, *lang;
    const char* expected;  // the language chosen; "" is German
  };
  // With "fr:en_AU:de", fr has no catalogue and en_AU gives "en" before de is reached.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, ""},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", "en"},
      {nullptr, nullptr, nullptr, "en_GB", "en"},
      {nullptr, nullptr, nullptr, "C", ""},
      {nullptr, nullptr, nullptr, "C.UTF-8", ""},
      {nullptr, nullptr, nullptr, "POSIX", ""},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", ""},
      {nullptr, nullptr, nullptr, "fr_FR.UTF-8", ""},           // no catalogue: German
      {nullptr, nullptr, "en_US.UTF-8", "de_DE.UTF-8", "en"},   // LC_MESSAGES before LANG
      {nullptr, "de_DE.UTF-8", "en_US.UTF-8", "en_US", ""},     // LC_ALL before LC_MESSAGES
      {nullptr, "C", nullptr, "en_US.UTF-8", ""},
      {"en", "de_DE.UTF-8", nullptr, nullptr, "en"},            // LANGUAGE first of all
      {"fr:en_AU:de", nullptr, nullptr, "de_DE", "en"},         // its first entry with a catalogue
      {"de:en", nullptr, nullptr, nullptr, ""},                 // German asked for first
      {"", nullptr, nullptr, "en_US.UTF-8", "en"},              // an empty variable is not set
      {"fr", nullptr, nullptr, "en_US.UTF-8", "en"},            // no entry matches: the locale
      {"en@quot", nullptr, nullptr, nullptr, "en"},
      {"de.UTF-8:en", nullptr, nullptr, "en_US.UTF-8", ""},     // German with a codeset
      {"de_AT:en", nullptr, nullptr, "en_US.UTF-8", ""},
      {"de_DE@euro:en", nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    Set(c.language, c.all, c.messages, c.lang);
    // A "-" marks an unset variable, so a failure message distinguishes it from an empty one.
    const std::string where = std::string("LANGUAGE=") + (c.language ? c.language : "-") +
                              " LC_ALL=" + (c.all ? c.all : "-") + " LC_MESSAGES=" +
                              (c.messages ? c.messages : "-") + " LANG=" + (c.lang ? c.lang : "-");
    EXPECT_EQ(kernel::Language(), c.expected) << where;
    // All rows run in one process, so the text must follow the environment as it is now, not the
    // language of an earlier row.
    EXPECT_STREQ(kernel::Tr("Abbruch"), *c.expected ? "Cancel" : "Abbruch") << where;
  }
}

TEST_F(LanguageTest, EnglishTextsComeInTheEncodingTheirGermanIsWrittenIn) {
  Set("en", nullptr, nullptr, nullptr);
  // Drawn in the window: Windows-1252 in, Windows-1252 out.
  EXPECT_STREQ(kernel::Tr("Verz\xF6gerung (Tage)"), "delay (days)");
  // A hex escape takes in every hex digit that follows; here "t" and "P" end it.
  EXPECT_STREQ(kernel::Tr("Versp\xE4tung t - T0 - n\xB7P (Tage)"), "lateness t - T0 - n\xB7P (days)");
  // Printed on the terminal by the command line: UTF-8 in, UTF-8 out.
  EXPECT_STREQ(kernel::Tr("\u201E%1\u201C"), "\u201C%1\u201D");
  EXPECT_STREQ(kernel::Tr("\u201EIo --help\u201C zeigt alle Optionen."), "\u201CIo --help\u201D shows all options.");
  // A text no catalogue knows stays as it is.
  EXPECT_STREQ(kernel::Tr("Kein solcher Text"), "Kein solcher Text");
  // The text is looked up with its placeholders still in it, and the values go into the English
  // result.
  EXPECT_EQ(kernel::TrArgs("Gemessen aus %1 Verfinsterungen: cSim = c/%2 (eingestellt: c/%3)",
                           {"12", "1000.00", "1000.00"}),
            "Measured from 12 eclipses: cSim = c/1000.00 (set: c/1000.00)");
  EXPECT_EQ(kernel::TrArgs("%1 und %2 nennen dieselbe Datei: %3", {"--log", "--plot", "a"}),
            "--log and --plot name the same file: a");
}

}  // namespace

// The script rules: which script SDL_ttf shapes a string in, found at which
// character, and which way scripts are written.
#include "text/ScriptRules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// An ISO 15924 tag as HarfBuzz writes a script ("Latn").
constexpr std::uint32_t tag(const char (&name)[5]) {
    // Packs the four letters big-endian, the first in the top byte, so "Latn" gives 'L' << 24 |
    // 'a' << 16 | 't' << 8 | 'n'.
    return static_cast<std::uint32_t>(name[0]) << 24 | static_cast<std::uint32_t>(name[1]) << 16 |
           static_cast<std::uint32_t>(name[2]) << 8 | static_cast<std::uint32_t>(name[3]);
}

TEST(ScriptRules, TheFirstCharacterWithAScriptOfItsOwnDecides) {
    struct Case {
        const char* what;
        std::string text;
        std::uint32_t script;
        std::size_t at;
    };
    // A script of 0 means none was found, and `at` is then the text's length: 9 for "12345 ,.;".
    // Otherwise `at` is the deciding character's byte offset, counting skipped bytes and marks:
    // "123 abc" decides at 4.
    const Case cases[] = {
        {"nothing", "", 0, 0},
        {"digits, spaces and punctuation only", "12345 ,.;", 0, 9},
        {"digits before a letter", "123 abc", tag("Latn"), 4},
        {"a mark takes no script",
         "\xCC\x81"
         "e",
         tag("Latn"), 2},
        {"Hebrew", "\xD7\xA9\xD7\x9C", tag("Hebr"), 0},
        {"Arabic after a number", "42 \xD8\xB3\xD9\x84", tag("Arab"), 3},
        {"Cyrillic before Latin", "\xD0\x96 abc", tag("Cyrl"), 0},
        {"Han", "\xE6\x97\xA5\xE6\x9C\xAC", tag("Hani"), 0},
        {"bytes that are not UTF-8 are skipped", "\xFF\xC3x", tag("Latn"), 2},
    };
    for (const Case& c : cases) {
        const scriptrules::ScriptGuess guess = scriptrules::guessScript(c.text);
        EXPECT_EQ(guess.script, c.script) << c.what;
        EXPECT_EQ(guess.at, c.at) << c.what;
    }
}

TEST(ScriptRules, DirectionsOfScripts) {
    struct Case {
        std::uint32_t script;
        bool rightToLeft;
        bool eitherWay;
    };
    // Script 0 is written neither right to left nor either way.
    const Case cases[] = {{0, false, false},          {tag("Latn"), false, false}, {tag("Hani"), false, false},
                          {tag("Hebr"), true, false}, {tag("Arab"), true, false},  {tag("Ital"), false, true},
                          {tag("Runr"), false, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(scriptrules::isRightToLeft(c.script), c.rightToLeft) << c.script;
        EXPECT_EQ(scriptrules::isWrittenEitherWay(c.script), c.eitherWay) << c.script;
    }
    EXPECT_TRUE(scriptrules::shapesLeftToRight("12 abc"));
    EXPECT_FALSE(scriptrules::shapesLeftToRight("12 ,.")) << "no script: a longer text could bring one";
    // Latin later in the text does not make it left to right: as in the first test, the first
    // character with a script of its own decides.
    EXPECT_FALSE(scriptrules::shapesLeftToRight("\xD7\xA9 abc"));
}

}  // namespace

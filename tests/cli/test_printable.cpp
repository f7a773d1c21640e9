// What the CLI prints of a device text on a terminal: every character that could move the cursor,
// start an escape sequence or reorder the line shows as '?', everything else as it is.
#include "cli/printable.h"

#include <gtest/gtest.h>

TEST(Printable, HidesControlsAndBidiControlsOnly) {
    struct CASE {
        const char* name;
        std::u16string text;
        const char* shown;
    } const cases[] = {
        {"plain", u"Gate 1", "Gate 1"},
        {"escape sequence", u"\x1b[2Jx", "?[2Jx"},
        {"tab and line feed", u"a\tb\nc", "a?b?c"},
        {"DEL and C1", u"a\x7f\x85\x9f", "a???"},
        {"LRE..RLO", u"\u202a\u202b\u202c\u202d\u202e", "?????"},
        {"LRI..PDI", u"\u2066\u2067\u2068\u2069", "????"},
        {"neighbours kept", u"\u2029\u202f\u2065\u206a", "\u2029\u202f\u2065\u206a"},
        {"right-to-left text kept", u"\u05e9\u05dc\u05d5\u05dd", "\u05e9\u05dc\u05d5\u05dd"},
        {"CJK kept", u"\u5927\u95e8", "\u5927\u95e8"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Printable(c.text), c.shown) << c.name;
}

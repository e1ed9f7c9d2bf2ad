// The console speaks the language of the locale (LC_ALL, LC_MESSAGES, LANG). Every program
// these tests start gets none of them set, so the console speaks Russian, as its log lines
// have always read, whatever the locale of whoever runs the tests; a test that means another
// language names it for its run (InLocale, --lang).
#include <gtest/gtest.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

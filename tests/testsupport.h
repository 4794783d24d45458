#pragma once

#include <QString>

namespace vestrola::test {

// Sets up the process environment every test program shares: offscreen Qt, a private runtime folder and a
// Firebird lock folder of its own, so that parallel test programs and other users never meet.
void prepareTestEnvironment();

// A folder private to this test program, removed when the program ends.
QString testRootDir();

// Source tree of the project (for fixtures under tests/).
QString sourceDir();

// Build tree of the project (for helper programs such as the emulator).
QString binaryDir();

}  // namespace vestrola::test

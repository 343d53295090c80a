/*
 * Checks the two pieces of text that a request log line gains on completion, a letter for how the
 * body was transferred and the fixed-width field that carries it.
 */
#include "engine/core/response/completion_field.h"

#include <gtest/gtest.h>

namespace {

struct LetterCase {
  bool chunked, keep_alive, gzip;
  char letter;
};

TEST(RequestLogLineCompletion, TransferLetterOfEveryCombination) {
  const LetterCase cases[] = {
      {false, false, false, ' '}, {false, false, true, 'c'}, {false, true, false, '='}, {false, true, true, 'z'},
      {true, true, false, '+'},   {true, true, true, '%'},   {true, false, false, '-'}, {true, false, true, '/'},
  };
  for (const LetterCase& c : cases) {
    EXPECT_EQ(request_log::TransferLetter(c.chunked, c.keep_alive, c.gzip, false), c.letter)
        << c.chunked << c.keep_alive << c.gzip;
    // Aborted output shows '.' whatever the rest.
    EXPECT_EQ(request_log::TransferLetter(c.chunked, c.keep_alive, c.gzip, true), '.');
  }
}

struct FieldCase {
  int status, level;
  long bytes;
  char letter;
  double elapsed_ms;
  const char* field;
};

TEST(RequestLogLineCompletion, FieldTakesItsPlaceholdersWidthWhileValuesFit) {
  // The level's slash and digit become two blanks when it is 0, and the bytes are right-aligned in
  // six places after a separating blank. The time comes in milliseconds and shows as seconds in
  // five characters, dropping decimals as it grows: 250 gives 0.250, 12500 gives 12.50 and 1234000
  // gives a blank and 1234.
  const FieldCase cases[] = {
      {500, 3, 1234, 'z', 250, "500/3   1234z 0.250"},
      {200, 0, 0, '%', 0, "200        0% 0.000"},
      {404, 1, 612, ' ', 9999.4, "404/1    612  9.999"},
      {200, 0, 100000, '+', 12500, "200   100000+ 12.50"},
      {200, 0, 5, '=', 123456, "200        5= 123.5"},
      {302, 0, 7, '-', 1234000, "302        7-  1234"},
      {304, 4, 0, '.', 999.4, "304/4      0. 0.999"},
      // Wider values push the rest: the field then exceeds 19 characters.
      {200, 0, 12345678, 'c', 1000, "200   12345678c 1.000"},
  };
  for (const FieldCase& c : cases) {
    const GStr field = request_log::CompletionField(c.status, c.level, c.bytes, c.letter, c.elapsed_ms);
    EXPECT_STREQ(field.c_str(), c.field) << c.field;
  }
  EXPECT_EQ(request_log::CompletionField(500, 3, 1234, 'z', 250).GetLength(), 19);
}

}  // namespace

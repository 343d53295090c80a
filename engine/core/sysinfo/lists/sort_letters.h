// The order of a system-information table under its sort letters.
#pragma once

// Compares two rows letter by letter: `compare_column(letter)` gets each
// letter in lower case and answers below 0, 0 or above 0; the first letter
// that finds a difference decides, reversed when it was upper case. Letters
// that name no column answer 0 and so are skipped.
template <class CompareColumn>
int CompareBySortLetters(const char* sort, CompareColumn compare_column) {
  for (const char* letter = sort; *letter; ++letter) {
    const bool reversed = *letter >= 'A' && *letter <= 'Z';
    const int order = compare_column(static_cast<char>(reversed ? *letter + ('a' - 'A') : *letter));
    if (order != 0) return reversed ? -order : order;
  }
  return 0;
}

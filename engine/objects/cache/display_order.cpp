/*
 * Ranks two cached objects for the rows of the cache page. CompareForDisplay hands the letters to
 * CompareBySortLetters, which calls back into CompareColumn for a letter's column; figures that
 * need arithmetic come from FiguresOf, the others from the object itself or from
 * CompareProfileColumn. The letters must be set on the same thread before comparing, since each
 * thread has its own copy.
 */
#include "engine/objects/cache/display_order.h"

#include <strings.h>

#include "engine/core/sysinfo/lists/profile_display.h"
#include "engine/core/sysinfo/lists/sort_letters.h"
#include "engine/objects/cache/cache_environment.h"

namespace {

thread_local GStr sort_letters;

template <class T>
int Ascending(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The refresh figures, -1 where the object has too few refreshes, requests
// or age for them.
struct RefreshFigures {
  int64_t refreshes;
  int64_t requests_per_refresh;
  int64_t refreshes_per_request;
  int64_t refreshes_per_hour;
  int64_t seconds_per_refresh;
};

// The first load is no reload, so the rates work with the count less one. With 5 refreshes, 100
// requests and an age of 7200 s there are 4 reloads: 25 requests per refresh, 0 refreshes per
// request by integer division, 2 refreshes per hour and 1800 s between them.
RefreshFigures FiguresOf(CachedObject& object, int64_t now) {
  RefreshFigures figures{};
  figures.refreshes = object.GetRefreshCount();
  const int64_t requests = static_cast<int64_t>(object.GetRequests());
  const int64_t reloads = figures.refreshes - 1;
  const int64_t age = now - object.GetCreatedTime();
  figures.requests_per_refresh = requests >= 1 && reloads >= 2 ? requests / reloads : -1;
  figures.refreshes_per_request = requests >= 1 ? reloads / requests : -1;
  // Two refreshes mean at least one reload, so the division by reloads below cannot be by zero.
  const bool aged = figures.refreshes >= 2 && age > 300;
  figures.refreshes_per_hour = aged ? reloads * 3600 / age : -1;
  figures.seconds_per_refresh = aged ? age / reloads : -1;
  return figures;
}

// Below 0 when `a` comes first on the page under the lower-case `letter`.
int CompareColumn(CachedObject& a, CachedObject& b, char letter, int64_t now) {
  switch (letter) {
    case 'n': return strcasecmp(a.GetName().c_str(), b.GetName().c_str());
    case 't': return strcasecmp(a.GetClassName().c_str(), b.GetClassName().c_str());
    case 'e': return a.GetExpiresText().Compare(b.GetExpiresText().c_str());
    case 'm': return Ascending(a.GetChangedTime(), b.GetChangedTime());
    case 'p': case 'q': case 'i': case 'c': case 'd': {
      const RefreshFigures x = FiguresOf(a, now), y = FiguresOf(b, now);
      const int64_t RefreshFigures::*figure = letter == 'p'   ? &RefreshFigures::refreshes
                                              : letter == 'q' ? &RefreshFigures::requests_per_refresh
                                              : letter == 'i' ? &RefreshFigures::refreshes_per_request
                                              : letter == 'c' ? &RefreshFigures::refreshes_per_hour
                                                              : &RefreshFigures::seconds_per_refresh;
      return Ascending(y.*figure, x.*figure);  // largest first
    }
    default: return -CompareProfileColumn(a, b, letter);  // largest first; 0 for unknown letters
  }
}

}  // namespace

void SetDisplaySortLetters(const GStr& letters) { sort_letters = letters; }

const GStr& GetDisplaySortLetters() { return sort_letters; }

bool CompareForDisplay(CachedObject& a, CachedObject& b) {
  // One clock reading serves both objects, so their ages are measured to the same moment.
  const int64_t now = CacheEnv().Now();
  return CompareBySortLetters(sort_letters.c_str(),
                              [&](char letter) { return CompareColumn(a, b, letter, now); }) > 0;
}

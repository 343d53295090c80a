// Installs a seam's test object for the lifetime of a guard, then puts the
// default back.
#pragma once

template <class Hooks, void (*Install)(Hooks*)>
class ScopedInstall {
 public:
  explicit ScopedInstall(Hooks& hooks) { Install(&hooks); }
  ~ScopedInstall() { Install(nullptr); }
  ScopedInstall(const ScopedInstall&) = delete;
  ScopedInstall& operator=(const ScopedInstall&) = delete;
};

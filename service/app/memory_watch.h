// When the main loop dumps the system's state to the log because memory is
// running out.
//
// The first dump comes at a load above 95 %; a further one only when the load
// has climbed above the last dumped value; once the load falls below 50 % the
// watch is armed again at 95 %.
#pragma once

class GMemoryWatch {
 public:
  static constexpr int kInitialThreshold = 95;
  static constexpr int kRearmBelow = 50;

  // Takes one reading of the memory load in percent; true when the system
  // state is to be dumped now.
  bool Check(int load_percent);

 private:
  int threshold_ = kInitialThreshold;
};

// The tachograph card downloader: a monitor thread that watches every
// smart-card reader of the machine through pcsc-lite and, on the same thread,
// runs a card session (card_session.h) for each card put in.
//
// The monitor:
// - connects to the resource manager (pcscd); without one it waits until
//   one starts (platform/pcsc/smart_card_started_event.h), and connects again
//   after every PC/SC error, logging "SmartCard support detected!" each time
//   it succeeds;
// - lists the readers when it connects and whenever the PnP pseudo-reader
//   reports a reader arriving or leaving, logging "Detected SCard reader: %s"
//   (level 5) for each. pcsc-lite's pseudo-reader reports only what changes
//   during a wait, so the readers are also compared before every wait, and
//   listed again when they differ: a reader that arrives between two waits
//   is not missed;
// - logs "SCard inserted!" (level 2) for a card put in (an unresponsive card
//   is left alone), runs its session, logs "SCard processing completed!"
//   (level 2); logs "SCard removed!" (level 6) when it is taken out; both
//   close the service log file.
//
// Construction starts the thread and returns once it has tried to connect,
// so that HasContext tells at once whether pcscd could be reached. The
// destructor stops it: a status wait is cancelled, a wait for pcscd or a
// connection retry ends, a download is dropped (no file), a tune is cut
// short, and the thread is waited for.
#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/text/gstr.h"
#include "platform/machine/beeper.h"
#include "platform/threads/event.h"
#include "platform/files/file_system.h"
#include "platform/pcsc/smart_card_context.h"
#include "service/cards/card_directory.h"
#include "service/cards/reader/card_tunes.h"
#include "service/cards/reader/reader_states.h"

struct CardReaderSettings {
  GStr directory;      // "SCardDirectory"
  bool beeps = false;  // "SCardBeeps"
  GStr exclude;        // "SCardExclude"
};

// What the downloader works with besides its settings; tests put their own in.
struct CardReaderParts {
  platform::Beeper* beeper = nullptr;  // null: no speaker
  platform::FileSystem* files = nullptr;  // null: the real one
  uint32_t retry_pause_ms = 500;       // between two connection attempts to a busy card
};

class GCardReader {
 public:
  explicit GCardReader(const CardReaderSettings& settings, const CardReaderParts& parts = {});
  ~GCardReader();
  GCardReader(const GCardReader&) = delete;
  GCardReader& operator=(const GCardReader&) = delete;

  // Whether the monitor holds a context of the resource manager now. Safe
  // from any thread.
  bool HasContext() const { return context_.IsEstablished(); }

 private:
  void MonitorThread(std::promise<void> tried, std::promise<void> ended);
  // Connects to the resource manager, waiting for it to start as long as it
  // cannot be reached; false when the service stops first. `tried` is kept
  // after the first attempt.
  bool Connect(ReaderStates& states, std::promise<void>& tried, bool& kept);
  // Waits for the next change of the readers and handles it; false when the
  // wait was cancelled (the service stops).
  bool WatchReaders(ReaderStates& states);
  void HandleCards(ReaderStates& states);
  // Lists the readers into `states`, logging them.
  void ListReaders(ReaderStates& states);
  // Lists them again when the readers are not those of `states`.
  void RefreshReaders(ReaderStates& states);

  const CardReaderSettings settings_;
  const CardReaderParts parts_;
  CardDirectory directory_;
  std::atomic<bool> stopping_{false};
  std::unique_ptr<platform::Event> stop_event_;
  CardTunePlayer tunes_;
  platform::SmartCardContext context_;
  std::future<void> ended_;
  std::thread thread_;
};

/*
 * Keeps one background thread going round a loop: connect, check the context, wait for a change of
 * the readers, handle it. MonitorThread owns the ReaderStates and hands them by reference to the
 * other methods, so that thread alone touches them and they need no lock. Connect and WatchReaders
 * return false to end the loop and true to go on. Two promises tie the thread to its owner: the
 * constructor blocks until `tried` is kept, and the destructor repeats its cancel until `ended`
 * is.
 */
#include "service/cards/reader/card_reader.h"

#include <chrono>
#include <optional>

#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/text/log_safe.h"
#include "platform/pcsc/smart_card_codes.h"
#include "platform/pcsc/smart_card_started_event.h"
#include "service/cards/reader/card_session.h"
#include "service/log/service_log.h"

namespace {

// The longest waits: for pcscd to start, and for a change of the readers.
constexpr uint32_t kStartedWaitMs = 600000;
constexpr uint32_t kStatusWaitMs = 600000;
// How often the stop cancels the monitor's status wait again: a cancel that
// comes while no wait is under way is lost.
constexpr auto kCancelRepeat = std::chrono::milliseconds(100);

std::unique_ptr<platform::Event> MakeStopEvent() {
  // Manual reset keeps the event signalled once it is set, so a wait for pcscd that begins after
  // the stop ends as well.
  std::unique_ptr<platform::Event> event = platform::Event::Create(platform::Event::ResetMode::kManual, false);
  if (!event) throw GStr::Format("Cannot create the card reader's stop event: %s", GetLastErrorText().c_str());
  return event;
}

}  // namespace

GCardReader::GCardReader(const CardReaderSettings& settings, const CardReaderParts& parts)
    : settings_(settings),
      parts_(parts),
      directory_(settings_.directory, parts_.files != nullptr ? *parts_.files : platform::RealFileSystem()),
      stop_event_(MakeStopEvent()),
      tunes_(settings_.beeps, parts_.beeper, stopping_) {
  std::promise<void> tried;
  std::future<void> connected = tried.get_future();
  std::promise<void> ended;
  ended_ = ended.get_future();
  // Started in the body, when the members the thread uses are all built. The lambda is mutable
  // because it moves the promises on.
  thread_ = std::thread([this, tried = std::move(tried), ended = std::move(ended)]() mutable {
    MonitorThread(std::move(tried), std::move(ended));
  });
  connected.wait();
}

GCardReader::~GCardReader() {
  // The flag goes up before any wait is ended, so a thread that wakes finds it set.
  stopping_.store(true);
  stop_event_->Set();
  while (ended_.wait_for(kCancelRepeat) != std::future_status::ready) context_.Cancel();
  thread_.join();
  // Comes after the join, since the thread may use the context until it ends.
  context_.Release();
}

void GCardReader::MonitorThread(std::promise<void> tried, std::promise<void> ended) {
  bool kept = false;
  try {
    // Outlives a reconnection: a reader that is still listed keeps its state, so a card already
    // handled does not count as inserted again.
    ReaderStates states;
    while (!stopping_.load()) {
      if (!context_.IsEstablished() && !Connect(states, tried, kept)) break;
      // A context that has gone bad is released here, which makes the next turn connect afresh.
      if (const uint32_t valid = context_.IsValid(); valid != platform::kSCardSuccess) {
        log_message(kLogAlways, "SCardIsValidContext returned error 0x%X", valid);
        context_.Release();
        continue;
      }
      if (!WatchReaders(states)) break;
    }
  } catch (const GStr& message) {
    log_message(kLogAlways, "Got exception: %s", message.c_str());
  } catch (const std::exception& exception) {
    log_message(kLogAlways, "Got exception: %s", exception.what());
  } catch (...) {
    log_message(kLogAlways, "Got exception: of an unknown kind");
  }
  // Whatever ends the thread, the service goes on without cards and stops in order.
  if (!kept) tried.set_value();
  ended.set_value();
}

bool GCardReader::Connect(ReaderStates& states, std::promise<void>& tried, bool& kept) {
  // What the first attempt came to is known (and logged) before the
  // constructor returns.
  const auto keep = [&] {
    // A promise can be kept only once; a second set_value would throw. `kept` lets later attempts
    // and reconnections call this freely.
    if (!kept) tried.set_value();
    kept = true;
  };
  std::optional<platform::SmartCardStartedEvent> started;
  while (context_.Establish() != platform::kSCardSuccess) {
    keep();
    // Taken once, before the first wait: a daemon that starts meanwhile is seen.
    if (!started) started.emplace();
    // Only a stop ends the attempts. A daemon that started and a wait that ran out both lead back
    // to Establish.
    if (started->Wait(stop_event_->fd(), kStartedWaitMs) == platform::SmartCardStartedEvent::Wake::kStopped) {
      return false;
    }
  }
  log_message(kLogAlways, "SmartCard support detected!");
  // pcsc-lite's pseudo-reader does not report the readers that were there
  // before the first wait.
  ListReaders(states);
  keep();
  return true;
}

bool GCardReader::WatchReaders(ReaderStates& states) {
  RefreshReaders(states);
  const uint32_t result = context_.GetStatusChange(states.entries(), kStatusWaitMs);
  // Ten minutes without a change is no error: the next turn checks the context and compares the
  // readers again.
  if (result == platform::kSCardTimeout) return true;
  if (result == platform::kSCardCancelled) return false;
  if (result != platform::kSCardSuccess) {
    log_message(kLogAlways, "SCardGetStatusChange returned error 0x%X", result);
    // With the context released, returning true sends MonitorThread back to Connect.
    context_.Release();
    return true;
  }
  HandleCards(states);
  platform::SmartCardReaderState& pnp = states.entries()[0];
  // HandleCards skips entry 0, so its state is taken over here. This must come before ListReaders,
  // which copies entry 0 into a new vector and leaves `pnp` dangling.
  pnp.current_state = pnp.event_state;
  if (pnp.event_state & platform::kSCardStateChanged) ListReaders(states);
  return true;
}

void GCardReader::HandleCards(ReaderStates& states) {
  const CardSessionParts session{.context = context_,
                                 .directory = directory_,
                                 .exclude = settings_.exclude,
                                 .tunes = tunes_,
                                 .stopping = stopping_,
                                 .retry_pause_ms = parts_.retry_pause_ms};
  std::vector<platform::SmartCardReaderState>& entries = states.entries();
  for (size_t i = 1; i < entries.size() && !stopping_.load(); ++i) {
    platform::SmartCardReaderState& entry = entries[i];
    const bool present = entry.event_state & platform::kSCardStatePresent;
    const bool was_present = entry.current_state & platform::kSCardStatePresent;
    // Only the step from absent to present starts a session. With a current state of 0 and the
    // present bit in the event state the card is read; at the next change both have the bit and
    // nothing happens.
    if (present && !was_present && !(entry.event_state & platform::kSCardStateMute)) {
      log_message(kLogAction, "SCard inserted!");
      ProcessCard(session, entry.reader, entry.event_state);
      log_message(kLogAction, "SCard processing completed!");
      close_logfile();
    } else if (!present && was_present) {
      log_message(kLogDetail, "SCard removed!");
      close_logfile();
    }
    // Tells the next wait what has been dealt with; otherwise it would return at once for the same
    // change. A mute card is stored as present too, so it is not tried until it has been out.
    entry.current_state = entry.event_state;
  }
}

void GCardReader::ListReaders(ReaderStates& states) {
  std::vector<std::string> readers;
  const uint32_t result = context_.ListReaders(readers);
  // No readers at all is an ordinary result and gives an empty list.
  if (result != platform::kSCardSuccess && result != platform::kSCardNoReadersAvailable) {
    log_message(kLogAlways, "SCardListReaders returned error 0x%X", result);
  }
  for (const std::string& reader : readers) {
    log_message(kLogConnection, "Detected SCard reader: %s", LogSafe(GStr(reader.c_str())).c_str());
  }
  states.TakeReaders(readers);
}

void GCardReader::RefreshReaders(ReaderStates& states) {
  std::vector<std::string> readers;
  const uint32_t result = context_.ListReaders(readers);
  // An error is left to the wait, which meets it too and connects again.
  if (result != platform::kSCardSuccess && result != platform::kSCardNoReadersAvailable) return;
  // The order counts as well: the same names in another order are listed and logged again.
  if (readers != states.ReaderNames()) ListReaders(states);
}

// How a section delivers one file: the interface of every delivery kind, and
// what a delivery answers.
//
// Each kind is a folder of its own below this one (null/, ftp/,
// http/, udp/ and internal/), and factory/ makes a section's delivery
// once, when the section is loaded, from the URL's scheme. The object lives as
// long as the section, so a kind keeps what it may reuse from one file to the
// next (an FTP session, a set of libcurl handles); making it must not connect
// anywhere, though: volume templates make one too, and the start-up must not
// wait on the network.
//
// Deliver is called on the service's main thread, one file at a time, with
// the file opened exclusively (platform/files/exclusive_open.h) and the try counted
// in the entry. It closes the file: unread ("null") or after reading it whole
// (a sender). Failures to send are no exceptions but statuses the response
// actions act on (999 cannot connect, 998 sending failed, ...), each after a
// log line of its own; only a failure that makes the whole service unable to
// go on (a library that cannot start) is thrown, as a GStr message.
//
// What becomes of the answer (the log line of the status, the response
// actions) is the same for every kind: delivery_ending.h.
#pragma once

#include <optional>
#include <utility>

#include "engine/foundation/text/gstr.h"
#include "platform/files/exclusive_open.h"
#include "service/queue/file_entry.h"

inline constexpr int kStatusDelivered = 200;

struct GDeliveryResult {
  enum class Kind {
    // The destination answered (an HTTP status, an FTP upload done, a UDP
    // datagram sent): the status is logged with its text and body.
    kAnswered,
    // The delivery said itself what happened ("null" accepted the file; a
    // failure logged its reason): the actions get the status, nothing more is logged.
    kSettled,
    // No delivery took place and no action runs: the file is set aside until
    // a change brings it back.
    kNotDelivered,
    // The destination cannot take files for now (a UDP destination whose
    // section is not active), which is no fault of the file: no action runs,
    // and the file is due again after its initial delay, at least 60 s.
    kPostponed,
  };

  static GDeliveryResult Answered(int status, GStr status_text, GStr content_type = GStr(),
                                  std::optional<GStr> body = std::nullopt) {
    return {Kind::kAnswered, status, std::move(status_text), std::move(content_type), std::move(body)};
  }
  static GDeliveryResult Settled(int status) { return {Kind::kSettled, status, GStr(), GStr(), std::nullopt}; }
  static GDeliveryResult NotDelivered() { return {Kind::kNotDelivered, 0, GStr(), GStr(), std::nullopt}; }
  static GDeliveryResult Postponed() { return {Kind::kPostponed, 0, GStr(), GStr(), std::nullopt}; }

  Kind kind = Kind::kNotDelivered;
  int status = 0;
  GStr status_text;
  GStr content_type;         // of the body
  std::optional<GStr> body;  // the response body; none when the destination sent none
};

class GDelivery {
 public:
  virtual ~GDelivery() = default;
  // Delivers the file of `entry` through its open `file` (see above). A kind
  // may keep state of its own in the entry (the UDP packet id).
  virtual GDeliveryResult Deliver(GFileEntry& entry, platform::ExclusiveFile file) = 0;
};

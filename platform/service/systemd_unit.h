// The text of the systemd unit that registers the service.
//
// One unit per service name: Type=notify (the service says when it runs and
// when it stops), started at boot (WantedBy=multi-user.target: the automatic
// start of the service), the executable followed by its arguments, and a stop
// timeout long enough for a delivery in progress to end before systemd kills
// the process.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Seconds systemd waits after the stop request before killing the service: a
// delivery in progress may take the 60 s connect and the 900 s receive limits.
constexpr int kServiceStopTimeoutSeconds = 1000;

// One word of an ExecStart line, always in double quotes, with "\" and '"'
// escaped and the unit's specifier and variable characters "%" and "$"
// doubled. Null when the word holds a control character, which a unit line
// cannot carry.
std::optional<std::string> QuoteExecWord(const std::string& word);

// The unit file's text: the program (command[0]) is always quoted, its
// arguments only when they hold more than letters, digits, "-", "_", "." and
// "/". Null when a word cannot be quoted or the description holds a control
// character.
std::optional<std::string> SystemdUnitText(const std::string& description,
                                           const std::vector<std::string>& command);

}  // namespace platform

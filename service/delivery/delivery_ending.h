// The common ending of every delivery: what the service logs of the answer
// and the response actions it runs on the file (actions/action_runner.h).
//
//   answered       level 0 "In %s: sending of '%s' returned %d %s" (file,
//                  status, status text); with a body, level 4 "Response
//                  body:\n%s" for a "text/..." content type, else "Got %d
//                  bytes of %s"; then the actions with the status and body
//   settled        the actions with the status, no body
//   not delivered  no action: the file waits inactive until a change
//                  brings it back
//   postponed      no action: the file stays due and is tried again after
//                  the initial delay, at least 60 s
//
// A later answer to an earlier delivery (a UDP acknowledgement) ends the
// same way, through this function.
#pragma once

#include "service/actions/action_runner.h"
#include "service/config/response_action.h"
#include "service/delivery/delivery.h"

void EndDelivery(const GResponseActionList& actions, const GActionScope& scope, GFileEntry& entry,
                 const GDeliveryResult& result);

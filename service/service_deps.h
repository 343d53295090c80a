// The service's common dependencies in one include: the service log and the
// text of a system error code.
#pragma once

#include "engine/foundation/system_texts.h"
#include "service/service_log.h"

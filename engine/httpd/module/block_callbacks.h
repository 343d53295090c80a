// The block's four callbacks, which find their request through ConnID.
#pragma once

#include "engine/core/ecb/extension_control_block.h"

// Sets the callbacks of `ecb`, whose ConnID is its RequestContext.
void AttachBlockCallbacks(EXTENSION_CONTROL_BLOCK& ecb);

#include "engine/foundation/errors/glog.h"

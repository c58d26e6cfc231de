// A core header that reaches up into the scan: the walls test must refuse it.
#pragma once

#include "engine/core/counted.h"
#include "engine/scan/pick_up.h"

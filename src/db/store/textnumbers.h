#pragma once

// Strict integer parsing lives in util; kept here for the includes of the database layer.
#include "util/textnumbers.h"

#pragma once

// Stop points for crash tests. When the environment variable VESTROLA_FAULT_STOP names a point, the process ends
// at once when it reaches that point, with exit code 86, as if it had been killed: no destructor, no flush, no
// rollback. "name@N" stops at the N-th time the point is reached (1-based); several entries are separated by
// commas. Without the variable every point costs one test of an empty list.

namespace vestrola::util {

inline constexpr int FaultStopExitCode = 86;

void faultPoint(const char* name);

}  // namespace vestrola::util

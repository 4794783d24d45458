#pragma once

class QWidget;

// Measuring the program's start (bench/appstart_bench): when the environment variable VESTROLA_STARTUP_PROBE
// names a file, the first paint of `window` writes into it the wall-clock time in milliseconds since the epoch, the
// resident memory and its peak in kilobytes ("painted_ms=... rss_kb=... hwm_kb=..."), and the program ends. Without
// the variable nothing happens.
void installStartupProbe(QWidget& window);

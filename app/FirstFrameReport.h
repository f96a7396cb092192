#pragma once

// For the start-up benchmark: with KORVEX_REPORT_FIRST_FRAME set in the environment, the moment
// the main window has painted its first frame (wall clock, microseconds since the epoch), the
// processor time the process has used until then, its resident memory, the page faults it took and
// the number of shared objects it has mapped are written to standard error as one line:
//   first-frame: realtime-us=<n> cpu-us=<n> rss-kib=<n> faults=<n> objects=<n>
// The benchmark compares the time with its own clock taken just before it started the program.
// Without the variable nothing is watched.

class QWidget;

void ReportFirstFrameWhenAsked(QWidget* window);

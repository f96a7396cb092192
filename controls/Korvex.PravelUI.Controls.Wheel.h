#pragma once

// The progress wheel: the large round status display that takes files (dropped on it or chosen
// through its file dialog) and shows the shredding progress, or a circling arc while waiting.

// Position of the circling arc (0..1) at SECONDS since midnight: SPEED turns per second, falling
// when CLOCKWISE; MODIFIER 1 eases the motion.
double WheelContinuousPosition(double seconds, double speed, bool clockwise, int modifier);

#pragma once

namespace controls
{

// The windows' layouts are given in pixels for a small system font: every window uses the
// platform's default UI font at a pixel size that fits them. Called once after QApplication
// exists (main, and tests that look at windows).
void useProgramFont();

} // namespace controls

#pragma once

// The program's main window and the start-up step of its module.

// Start-up step: the run-time vendor and application names answer from the branding record (read
// when asked, so they follow the names set later); with the save-style switch the three styles are
// written to the style file beside the program; then the style file is read. A missing or broken
// style file leaves the built-in styles.
void BrandingNamesAndStyleFileStartup();
// Removes the name answers and returns the branding record to its first values.
void BrandingNamesAndStyleFileTeardown();

#pragma once
// The working directory's templates/ folder, which every run of
// invoice-report reads: a run without it is refused before anything is
// read, and where the package's templates are installed the refusal names
// them.
#include <string>

namespace app {

// The folder the package installs the templates of interface 3.0 to ("" for
// a build whose templates lie in no fixed place, as beside the Windows
// programs).
extern const char* const kInstalledTemplates;

// Throws RunRefusal when the working directory has no templates/ folder;
// its message names installedTemplates when that folder exists.
void checkTemplatesFolder(const std::string& installedTemplates = kInstalledTemplates);

}  // namespace app

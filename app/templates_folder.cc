/*
 * Refuses a run whose working directory has no templates folder, with advice that depends on
 * whether the installed templates are found. Only the folder's presence is checked, not its
 * contents.
 */
#include "app/templates_folder.h"

#include <filesystem>
#include <system_error>

#include "state/run_refusal.h"

namespace app {

// Set by the build from the installation's data folder.
const char* const kInstalledTemplates = INVOICE_REPORT_INSTALLED_TEMPLATES;

void checkTemplatesFolder(const std::string& installedTemplates) {
  // Passed so that a lookup that fails counts as "no folder" instead of throwing a filesystem
  // error.
  std::error_code unknown;
  if (std::filesystem::is_directory("templates", unknown)) return;
  std::string message = "templates/: there is no such folder in the working directory";
  if (!installedTemplates.empty() && std::filesystem::is_directory(installedTemplates, unknown)) {
    message += "; copy the installed templates here (cp -r ";
    message += installedTemplates;
    message += " .), then put the invoice in templates/1.xml";
  } else {
    message += "; it holds the request templates and the invoice, templates/1.xml";
  }
  throw RunRefusal(message);
}

}  // namespace app

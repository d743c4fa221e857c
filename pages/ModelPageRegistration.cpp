/*
 * Installs two hooks on the main window parts: the keeping of the edition across a language
 * switch, which reads the current model from the window services, and the model page factory,
 * which picks the page by edition.
 */
#include "pages/ModelPageRegistration.h"

#include <memory>
#include <string>

#include "Application/mfc/core/PelornDlg.h"
#include "Application/mfc/core/WindowServices.h"
#include "pages/LanguageEdition.h"
#include "pages/Model4720KDialog.h"
#include "pages/Model4730PDialog.h"

void RegisterModelPages()
{
    GetMainWindowParts().keepEditionForLanguage = [](std::string* line) {
        return KeepEditionForLanguage(GetWindowServices().model, line);
    };
    GetMainWindowParts().makeModelPage = [](int edition) -> std::unique_ptr<CUIBaseClassDialog> {
        if (edition == CUI4720KDialog::kEdition) return std::make_unique<CUI4720KDialog>();
        return std::make_unique<CUI4730PDialog>();
    };
}

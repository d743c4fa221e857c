#pragma once
// The program's dialogs over its main window, each in every language: the
// cases of the tests that look at how a dialog stands in its window and on
// the screen.
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "Application/mfc/core/AboutDlg.h"
#include "pages/CheckVersionDialog.h"
#include "pages/SerialDialog.h"

struct DialogCase {
    const char* language;
    const char* dialog;  // "connect", "upgrade" or "about"
};

inline void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.language << " " << c.dialog; }

inline std::unique_ptr<CDialog> MakeDialog(const DialogCase& c, CWnd* owner)
{
    const std::string name = c.dialog;
    if (name == "connect") return std::make_unique<CUISerialDialog>(owner);
    if (name == "upgrade") return std::make_unique<CUICheckVersionDialog>(owner);
    return std::make_unique<CAboutDlg>(owner);
}

inline auto EveryDialogInEveryLanguage()
{
    return ::testing::Values(DialogCase{"Chinese", "connect"}, DialogCase{"English", "connect"},
                             DialogCase{"Russian", "connect"}, DialogCase{"Chinese", "upgrade"},
                             DialogCase{"English", "upgrade"}, DialogCase{"Russian", "upgrade"},
                             DialogCase{"Chinese", "about"}, DialogCase{"English", "about"},
                             DialogCase{"Russian", "about"});
}

inline std::string DialogCaseName(const ::testing::TestParamInfo<DialogCase>& info)
{
    return std::string(info.param.language) + "_" + info.param.dialog;
}

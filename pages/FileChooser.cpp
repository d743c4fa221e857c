/*
 * Keeps the one parameter-file chooser set through SetParameterFileChooser and, while none is set,
 * shows a modal QFileDialog limited to *.cfg files, in save or open mode.
 */
#include "pages/FileChooser.h"

#include <utility>

#include <QFileDialog>

namespace {

ParameterFileChooser& Chooser()
{
    // A function-local static is built on first use, so a chooser set before any dialog runs is
    // the one later calls find.
    static ParameterFileChooser chooser;
    return chooser;
}

std::optional<QString> StandardChooser(bool save, const QString& defaultName)
{
    QFileDialog dialog(nullptr);
    dialog.setNameFilter(QStringLiteral("Config File(*.cfg)"));
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("cfg"));
        dialog.selectFile(defaultName);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // A cancelled dialog and an accepted one with no selection both answer nothing; otherwise the
    // first selected path is the answer.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}

}  // namespace

void SetParameterFileChooser(ParameterFileChooser chooser) { Chooser() = std::move(chooser); }

std::optional<QString> ChooseParameterFile(bool save, const QString& defaultName)
{
    const ParameterFileChooser& chooser = Chooser();
    // An empty std::function tests false, which is how setting an empty chooser brings back the
    // standard dialog.
    return chooser ? chooser(save, defaultName) : StandardChooser(save, defaultName);
}

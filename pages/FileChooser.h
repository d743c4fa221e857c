#pragma once
// The file dialogs of the parameter files, which tests replace.
#include <functional>
#include <optional>

#include <QString>

// The chosen path, or nothing when the operator cancelled. save: a save
// dialog proposing defaultName (with the extension "cfg", asking before it
// replaces a file); otherwise an open dialog.
using ParameterFileChooser = std::function<std::optional<QString>(bool save, const QString& defaultName)>;
void SetParameterFileChooser(ParameterFileChooser chooser);  // empty: the standard dialogs

// Asks the chooser set last (the standard dialogs without one).
std::optional<QString> ChooseParameterFile(bool save, const QString& defaultName);

#pragma once
// Dialog templates: one table per template (resources/templates/*.dlg, built
// into the program) and one builder that turns a table into widgets.
//
// Table format, one entry per line; '#' starts a comment line; fields are
// separated by blanks; captions are double-quoted UTF-8 ("" for none, \" and
// \\ inside):
//   dialog <id> <child|popup> <width> <height> <styles> "<caption>"
//   control <id> <kind> <x> <y> <width> <height> <styles> "<caption>"
// Sizes are dialog units, turned into pixels with fixed base units of 6 x 13
// pixels (x * 6 / 4, y * 13 / 8), so layouts do not depend on the fonts.
// Styles are '|'-joined words or '-' for none.
// Kinds: static, bitmap, frame, group, edit, button, check, radio, combo,
// list, tab, listbox, link.
//   static: center right border          bitmap: (a picture, painted by its object)
//   edit: multiline readonly vscroll password number center autohscroll
//   button: default                      combo: dropdown (editable) droplist
//   dialog: nocaption
//   any: hidden disabled
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

struct ControlTemplate {
    int id = 0;
    QString kind;
    QRect units;        // dialog units
    QStringList styles;
    QString caption;
    bool Has(const char* style) const { return styles.contains(QLatin1String(style)); }
};

struct DialogTemplate {
    int id = 0;
    bool child = false;
    QSize units;        // dialog units
    QStringList styles;
    QString caption;
    std::vector<ControlTemplate> controls;
    bool Has(const char* style) const { return styles.contains(QLatin1String(style)); }
};

// Dialog units to pixels.
int DialogUnitsX(int x);
int DialogUnitsY(int y);
QRect DialogUnitsToPixels(const QRect& units);

// Splits a table line into blank-separated fields; a double-quoted field may
// hold blanks, \" and \\. False for an unclosed quote.
bool SplitTemplateFields(const QString& line, QStringList& out);
// Parses a table; false with a message naming the line on a malformed table.
bool ParseDialogTemplate(const QString& text, DialogTemplate& out, QString* error = nullptr);
// The template with that id: from the built-in tables, or one registered with
// RegisterDialogTemplate (which replaces a built-in one of the same id).
const DialogTemplate* FindDialogTemplate(int id);
bool RegisterDialogTemplate(const QString& text, QString* error = nullptr);

// Builds the controls of a template into window (which gets the template's
// pixel size). Each control carries its id (see ControlIdOf).
void BuildDialogControls(const DialogTemplate& tpl, QWidget* window);
// Builds one control.
QWidget* BuildControl(const ControlTemplate& control, QWidget* parent);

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
// pixels (x * 6 / 4, y * 13 / 8), so layouts do not depend on the fonts; a
// control whose text does not fit then grows (see FitControl below).
// Styles are '|'-joined words or '-' for none.
// Kinds: static, bitmap, frame, group, edit, button, check, radio, combo,
// list, tab, listbox, link.
//   static: center right border          bitmap: (a picture, painted by its object)
//   edit: multiline readonly vscroll password number center autohscroll
//   button: default                      combo: dropdown (editable) droplist
//   dialog: nocaption
//   any: hidden disabled
#include <QEvent>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

class QFontMetrics;
class QLineEdit;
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

// --- texts that fit -----------------------------------------------------------
// The templates were drawn for the Chinese texts; other languages, fonts and
// longer values need more room. A control whose text does not fit grows
// rather than cutting the text, and makes room for itself:
// - controls to its right (below, when it grows taller) that it would now
//   overlap move away by as much as needed, keeping the gap they had up to
//   kFitGap, and make room in turn;
// - a group box or frame that enclosed it grows with it;
// - a control right below or above that shared both its left and right edge
//   (a column of controls) widens with it;
// - its window grows, keeping the margin its contents had; a child window
//   grows the control or window it sits in the same way, up to the top-level
//   window (which keeps a fixed size if it had one, at the new size).
// A top-level window made wider than its controls need (for its title)
// shares the room beyond them between its left and right margins as its
// template does, so that its controls stay where the template puts them in
// the whole width. A dialog already placed (shown, or centred over its owner)
// grows about its centre and stays where it was put.
// Nothing ever shrinks; a grown control keeps its size as its minimum, so
// that moving it about later does not cut its text again.

// The width a one-line text takes, whole pixels included.
int TextWidth(const QFontMetrics& fm, const QString& text);
// What an item view keeps beside an item's text, both sides together.
int ItemTextMargin(const QWidget* view);
// The width a line edit needs to show a text whole.
int LineEditWidthFor(const QLineEdit* edit, const QString& text);

// The room a control needs to show its whole text: labels, buttons, check
// boxes, radio buttons, group box titles, the items of combo boxes and list
// boxes (and a combo box's read-only edit field). An invalid size for
// controls whose text scrolls or that lay out their own contents (edits,
// lists, tabs): what the operator types never grows a control.
QSize TextFitSize(const QWidget* control);

// Grows the control (when needed) to TextFitSize, making room as above.
void FitControl(QWidget* control);
// FitControl for every control a window's template built.
void FitDialogControls(QWidget* window);
// Grows a placed control or child window to at least size (a control no
// further than its maximum size), making room as above; answers whether
// anything changed.
bool GrowControl(QWidget* control, const QSize& size);

// The gap kept between a control that grows and one it pushes away.
constexpr int kFitGap = 6;

// Called when the text of a control changed. The widget's parent is asked
// first with a ControlTextChanged event (a list control fits its columns
// when one of its cell windows changes); when nothing takes the event, a
// template control is fitted.
void OnControlTextChanged(QWidget* control);
QEvent::Type ControlTextChangedEvent();

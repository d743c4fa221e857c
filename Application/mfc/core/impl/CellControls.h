#pragma once
// The windows a list control places in its cells: an edit box, a button (check
// box, radio button or push button) and a combo box. Each is a window object
// over a Qt control, created hidden as a child of a given widget with a window
// style and a control id, and each reports to its parent window the way a
// control does: WM_COMMAND with its notification code in the high word of
// wParam, its id in the low word and its handle as lParam.
//
// Buttons never change their own check state when clicked: the parent decides
// (the list toggles them), so a click only reports BN_CLICKED.
#include <memory>

#include <QString>

#include "Application/mfc/core/stand-in/Window.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QObject;

// Window styles used by the cell windows.
constexpr UINT WS_CHILD = 0x40000000;
constexpr UINT ES_CENTER = 0x0001;
constexpr UINT ES_READONLY = 0x0800;
constexpr UINT BS_TYPEMASK = 0x000F;
constexpr UINT BS_CHECKBOX = 0x0002;
constexpr UINT BS_RADIOBUTTON = 0x0004;
constexpr UINT CBS_TYPEMASK = 0x0003;
constexpr UINT CBS_DROPDOWN = 0x0002;
constexpr UINT CBS_DROPDOWNLIST = 0x0003;

// Button states.
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;
constexpr int BST_INDETERMINATE = 2;

// Notification codes beyond those of WinTypes.h.
constexpr UINT CBN_SETFOCUS = 3;
constexpr UINT CBN_DROPDOWN = 7;
constexpr UINT BN_SETFOCUS = 6;
constexpr UINT BN_KILLFOCUS = 7;

// A posted message that makes a control behave as if it had lost the focus.
constexpr UINT WM_KILLFOCUS = 0x0008;

// What the three cell windows share: the style they were created with and the
// way they report to their parent.
class CCellControl : public CWnd {
public:
    ~CCellControl() override;
    UINT GetStyle() const { return style_; }

    // Sends WM_COMMAND (code << 16 | id, handle) to the parent window, if any.
    void NotifyParent(UINT code);

    // While a quiet scope is open the control reports no focus changes
    // (its parent is moving or hiding it).
    class QuietScope {
    public:
        explicit QuietScope(CCellControl* control) : control_(control)
        {
            if (control_) ++control_->quiet_;
        }
        ~QuietScope()
        {
            if (control_) --control_->quiet_;
        }
        QuietScope(const QuietScope&) = delete;
        QuietScope& operator=(const QuietScope&) = delete;

    private:
        CCellControl* control_;
    };

    void OnDestroy() override;

protected:
    CCellControl() = default;
    // Makes widget this object's window (hidden, at rect, with the id) and
    // starts reporting its focus changes.
    void AttachControl(QWidget* widget, int id, UINT style, const RECT& rect);
    // The notification code of a focus change of this kind of control.
    virtual UINT FocusCode(bool gained) const = 0;
    // Where signal connections of the control are made; cut when the window
    // is destroyed, so a window that is going reports nothing more.
    QObject* Wiring() const;

private:
    friend class CellControlWiring;
    void OnFocusChange(bool gained);

    UINT style_ = 0;
    int quiet_ = 0;
    class CellControlWiring* wiring_ = nullptr;
};

class CEdit : public CCellControl {
public:
    CEdit() = default;
    // A single-line edit box; ES_CENTER centres the text, ES_READONLY makes
    // it read-only. Reports EN_CHANGE for every change of its text and
    // EN_SETFOCUS / EN_KILLFOCUS.
    BOOL Create(UINT style, const RECT& rect, QWidget* parent, int id);

    QLineEdit* Edit() const;
    // Selects from start to end; a negative or too large end (0xFFFF
    // included) means the end of the text. The caret goes to end.
    void SetSel(int start, int end);
    BOOL SetReadOnly(BOOL readOnly);
    BOOL IsReadOnly() const;

protected:
    UINT FocusCode(bool gained) const override { return gained ? EN_SETFOCUS : EN_KILLFOCUS; }
};

class CButton : public CCellControl {
public:
    CButton() = default;
    // The kind follows the style's type: BS_CHECKBOX a check box,
    // BS_RADIOBUTTON a radio button, anything else a push button. Reports
    // BN_CLICKED, BN_SETFOCUS and BN_KILLFOCUS.
    BOOL Create(const QString& caption, UINT style, const RECT& rect, QWidget* parent, int id);

    QAbstractButton* Button() const;
    // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE; push buttons answer
    // BST_UNCHECKED and ignore SetCheck.
    int GetCheck() const;
    void SetCheck(int state);
    UINT GetButtonStyle() const { return GetStyle() & BS_TYPEMASK; }

protected:
    UINT FocusCode(bool gained) const override { return gained ? BN_SETFOCUS : BN_KILLFOCUS; }
};

class CComboBox : public CCellControl {
public:
    CComboBox() = default;
    // CBS_DROPDOWN: with an edit field; CBS_DROPDOWNLIST: a list only.
    // Reports CBN_SELCHANGE when the operator picks an item, CBN_EDITCHANGE
    // when he types, CBN_DROPDOWN before its list opens, CBN_SETFOCUS and
    // CBN_KILLFOCUS (opening its own list is no focus loss). A posted
    // WM_KILLFOCUS makes it report CBN_KILLFOCUS as a real focus loss does.
    BOOL Create(UINT style, const RECT& rect, QWidget* parent, int id);

    QComboBox* Combo() const;
    // The edit field, or null for a drop-down list.
    QLineEdit* EditField() const;
    int ResetContent();
    // Answers the new item's index.
    int AddString(const QString& text);
    int GetCount() const;
    // -1 clears the selection; answers the index, or -1 (also for an index
    // outside the list, which clears nothing).
    int SetCurSel(int index);
    int GetCurSel() const;
    QString GetLBText(int index) const;

    LRESULT OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    UINT FocusCode(bool gained) const override { return gained ? CBN_SETFOCUS : CBN_KILLFOCUS; }
};

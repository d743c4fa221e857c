#pragma once
// The resource upgrade dialog: shows what is installed (the resource package
// and the program) and installs a resource package (*.esdb) the operator
// picks, then asks for a restart so the new package is loaded at start-up.
// It never reads a package itself: the data model checks and names packages.
#include <functional>
#include <memory>
#include <string>

#include <QString>

#include "Application/mfc/core/UIBaseClassDialog.h"
#include "Application/mfc/core/impl/ListCtrlEx.h"

class IDatamodel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
struct ResourceManifest;

class CUICheckVersionDialog : public CUIBaseClassDialog {
public:
    static constexpr UINT kTemplateId = 117;
    static constexpr UINT kHtmlId = 118;
    static constexpr COLORREF kBackground = 0xA3836F;
    static constexpr int kDetailsId = 1036;
    static constexpr int kViewListId = 1031;
    static constexpr int kListId = 1033;
    static constexpr int kUpgradeId = 1178;
    static constexpr int kCancelId = 1177;
    static constexpr int kRestartId = 1179;
    // Item data of the two views.
    static constexpr int kPackageView = 1;
    static constexpr int kProgramView = 2;
    // Status line of the upgrade and its keys.
    static constexpr int kStatusLine = 0;
    static const char* KeyInstalling() { return "00000006.0001.0020"; }
    static const char* KeyNoPackage() { return "00000006.0001.0021"; }
    static const char* KeyInstalled() { return "00000006.0001.0022"; }
    static const char* KeyOtherLanguage() { return "00000006.0001.0024"; }
    static const char* KeyInstallFailed() { return "00000003.0006.0010"; }

    // Picks a package file; an empty answer means the operator gave up.
    using PackageChooser = std::function<QString(QWidget* parent)>;
    // Asks the program to restart once the dialog has ended.
    using RestartRequester = std::function<void()>;
    // Replace the file dialog and the restart (tests); an empty function
    // restores the default.
    static void SetPackageChooser(PackageChooser chooser);
    static void SetRestartRequester(RestartRequester requester);

    explicit CUICheckVersionDialog(CWnd* parent = nullptr);
    ~CUICheckVersionDialog() override;

    BOOL OnInitDialog() override;
    void InitPage() override;
    void ApplyLanguage() override;
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) override;
    // Hands language changes on to the dialog's window.
    int OnBroadcast(BroadcastType type, BroadcastValue value) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCellEditorNotify(WPARAM wParam, LPARAM lParam) override;

    void OnViewChanged();
    void ShowPackageView();
    void ShowProgramView();
    // Rebuilds the details of the selected view; does nothing unless the low
    // 16 bits of code are 0 (a click on column 0). Answers 1.
    int ShowDetails(WPARAM code);
    LRESULT OnCellNotify(WPARAM wParam, LPARAM lParam);
    // The cell button with that control id asks for a package to check.
    void OnCheckPackage(unsigned controlId);
    void OnButtonUpgrade();
    void OnButtonRestart();

    // The chosen package's path; empty until a chosen package was read.
    const std::string& ChosenPackage() const { return chosen_; }
    // Item data of the selected view (0 when none is selected).
    int SelectedView() const;
    CListCtrlEx& List() { return list_; }
    QTableWidget* ListControl() const { return list_.Table(); }
    QListWidget* ViewList() const;
    QPlainTextEdit* DetailsEdit() const;
    QPushButton* UpgradeButton() const;
    // The details text as the dialog built it ("\r\n" between lines).
    const QString& DetailsText() const { return details_; }
    // The package button of the package view's cell, or null.
    QPushButton* PackageButton() const;

private:
    // The details lines for a language, and optionally a version and a name.
    QString DetailLines(const std::string& language, const std::u16string* version,
                        const std::u16string* name) const;
    void SetDetails(const QString& text);
    // Clears the list and gives it the styles both views share, with one
    // centred column captioned `caption`.
    void ResetList(const QString& caption);
    void EnableUpgrade(bool enable);

    CListCtrlEx list_{kListOwnHeader};
    IDatamodel* model_ = nullptr;
    std::string chosen_;
    QString details_;
};

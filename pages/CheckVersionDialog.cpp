/*
 * Lets the operator install a new resource package (.esdb) or look at the program's version, then
 * restarts the program. The view list on the left picks which view the one-column list shows. The
 * package view puts a button in cell (0,0); its click reaches OnCellNotify as a bare control id,
 * opens a chooser and checks the file. On success the file's details are shown, its path is kept
 * in chosen_ and Upgrade is enabled. Upgrade checks the file again, requires the program's
 * language, installs the package, pauses briefly, closes the dialog and asks for a restart. Two
 * hooks, shared by the whole process, can replace the file dialog and the restart request.
 */
#include "pages/CheckVersionDialog.h"

#include <filesystem>
#include <system_error>

#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "core/app/AppUtilities.h"
#include "core/app/ServiceManager.h"
#include "core/controller/IDatamodel.h"
#include "core/serial/IIOProxyService.h"
#include "core/serial/Paths.h"
#include "core/serial/StoreFactory.h"
#include "core/serial/Text.h"
#include "device/record/DeviceData.h"
#include "pages/ResourcePackages.h"

namespace {

// Style flags passed to SetListStyle by ResetList, which rebuilds the one-column list each time a
// view is shown.
constexpr UINT kListStyle = 0x171;
// Flags given to CreateCellWindow for the package button in cell (0,0).
constexpr CellWindowFlags kPackageButtonFlags = 0x890004;
constexpr int kColumnWidth = 387;
constexpr int kRowHeight = 40;
constexpr int kHeaderHeight = 90;
constexpr int kFirstEntryHeight = 23;
// How long OnButtonUpgrade keeps the success line visible before it closes the dialog and
// restarts.
constexpr int kSuccessPauseMs = 500;

// The hooks are function-local statics, so they exist on first use from any caller; an empty
// function object means the built-in behaviour is used.
CUICheckVersionDialog::PackageChooser& Chooser()
{
    static CUICheckVersionDialog::PackageChooser chooser;
    return chooser;
}

CUICheckVersionDialog::RestartRequester& Restarter()
{
    static CUICheckVersionDialog::RestartRequester requester;
    return requester;
}

// Returns the chosen path. An empty result, which the file dialog gives on cancel, makes
// OnCheckPackage do nothing.
QString ChoosePackage(QWidget* parent)
{
    if (Chooser()) return Chooser()(parent);
    // The file dialog opens among the packages the program ships.
    const QString folder = QString::fromStdString(ShippedPackageFolder().string());
    return QFileDialog::getOpenFileName(parent, QString(), folder, QStringLiteral("Esdb File(*.esdb)"));
}

// An installed restarter takes over completely; otherwise the service manager is asked.
void RequestRestart()
{
    if (Restarter()) Restarter()();
    else TheServiceManager().RequestRestart();
}

// The text's bytes are read as GBK and converted to UTF-16.
QString FromGbkText(const std::string& text) { return QString::fromStdU16String(FromGbk(text)); }

// The name a language is shown by.
QString LanguageDisplayName(const std::string& language)
{
    // Chinese and Russian are named in their own script; any other language name is shown as
    // converted from GBK.
    if (language == "Chinese") return QString::fromUtf16(u"简体中文");
    if (language == "Russian") return QString::fromUtf16(u"Русский");
    return FromGbkText(language);
}

} // namespace

// Passing an empty function restores the built-in behaviour.
void CUICheckVersionDialog::SetPackageChooser(PackageChooser chooser) { Chooser() = std::move(chooser); }
void CUICheckVersionDialog::SetRestartRequester(RestartRequester requester) { Restarter() = std::move(requester); }

CUICheckVersionDialog::CUICheckVersionDialog(CWnd* parent)
    : CUIBaseClassDialog(kTemplateId, kHtmlId, parent), model_(GetWindowServices().model)
{
    SetBackgroundColor(kBackground);
}

CUICheckVersionDialog::~CUICheckVersionDialog() = default;

QListWidget* CUICheckVersionDialog::ViewList() const { return DlgItem<QListWidget>(kViewListId); }
QPlainTextEdit* CUICheckVersionDialog::DetailsEdit() const { return DlgItem<QPlainTextEdit>(kDetailsId); }
QPushButton* CUICheckVersionDialog::UpgradeButton() const { return DlgItem<QPushButton>(kUpgradeId); }

// Null unless the list has at least one row and one column. In the program view the list has a
// column but no rows, so no button is returned there.
QPushButton* CUICheckVersionDialog::PackageButton() const
{
    auto& list = const_cast<CListCtrlEx&>(list_);
    if (!list.HasWindow() || list.GetItemCount() == 0 || list.GetColumnCount() == 0) return nullptr;
    CWnd* cell = list.GetCellWindow(0, 0);
    return cell ? qobject_cast<QPushButton*>(cell->GetWidget()) : nullptr;
}

// The view id stored in the current item's user data, or 0 when there is no view list or no
// current item.
int CUICheckVersionDialog::SelectedView() const
{
    const QListWidget* views = ViewList();
    const QListWidgetItem* item = views ? views->currentItem() : nullptr;
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

BOOL CUICheckVersionDialog::OnInitDialog()
{
    CUIBaseClassDialog::OnInitDialog();
    // The list is attached before InitPage, because ResetList does nothing until list_ has its
    // window.
    list_.SubclassDlgItem(kListId, this);
    RegisterViewer();
    InitPage();
    PostApplyLanguage();
    // A selection change of the view list, wired after InitPage chose the
    // first view.
    if (QListWidget* views = ViewList())
        QObject::connect(views, &QListWidget::currentRowChanged, views, [this](int) { OnViewChanged(); });
    return TRUE;
}

// Rebuilds the two view entries, selects the first and shows the package view. Upgrade stays off
// until a package has passed the check.
void CUICheckVersionDialog::InitPage()
{
    CUIBaseClassDialog::InitPage();
    if (QListWidget* views = ViewList()) {
        views->clear();
        auto* package = new QListWidgetItem(QString::fromUtf16(u"ESDB升级"), views);
        package->setData(Qt::UserRole, kPackageView);
        // As wide as the box shows, so that it does not scroll sideways.
        package->setSizeHint(QSize(views->viewport()->width(), kFirstEntryHeight));
        auto* program = new QListWidgetItem(QString::fromUtf16(u"软件升级"), views);
        program->setData(Qt::UserRole, kProgramView);
        views->setCurrentRow(0);
    }
    // Called directly because the view matches row 0, selected above.
    ShowPackageView();
    EnableUpgrade(false);
}

void CUICheckVersionDialog::OnViewChanged()
{
    const QListWidget* views = ViewList();
    const QListWidgetItem* item = views ? views->currentItem() : nullptr;
    // An item without text is ignored and the current view stays as it is.
    if (!item || item->text().isEmpty()) return;
    const int view = item->data(Qt::UserRole).toInt();
    if (view == kPackageView) ShowPackageView();
    else if (view == kProgramView) ShowProgramView();
}

void CUICheckVersionDialog::ResetList(const QString& caption)
{
    if (!list_.HasWindow()) return;
    list_.DeleteAllColumns();
    list_.DeleteAllItems();
    list_.SetListStyle(kListStyle, kRowHeight);
    list_.SetHeaderHeight(kHeaderHeight);
    list_.InsertColumn(0, QString(), LVCFMT_CENTER, kColumnWidth);
    list_.SetColumnText(0, caption);
}

void CUICheckVersionDialog::ShowPackageView()
{
    // The column caption names the installed package's version code.
    ResetList(QStringLiteral("ESDB ") + QString::fromStdU16String(g_DeviceData.Manifest.VersionCode));
    // AddRow's result is treated as failure when negative; then no button is made, but the details
    // are still refreshed.
    if (list_.HasWindow() && list_.AddRow(-1, QStringList{QString()}) >= 0) {
        // The button reports its clicks through the list as a bare control id.
        if (CWnd* cell = list_.CreateCellWindow(0, 0, kPackageButtonFlags)) {
            if (auto* button = qobject_cast<QPushButton*>(cell->GetWidget())) {
                button->setFont(QFont(QStringLiteral("MS Shell Dlg"), 12));
                bool found = false;
                // When the language file lacks the key, the fixed Chinese caption is used.
                const QString text = Translate("00000003.0006.0004", &found);
                SetWindowTextOf(button, found ? text : QString::fromUtf16(u"检查新版本"));
            }
        }
        list_.RepositionCellWindows();
    }
    ShowDetails(0);
}

void CUICheckVersionDialog::ShowProgramView()
{
    ResetList(QString::fromStdU16String(GetVersionText()));
    ShowDetails(0);
}

// Example with no translations found, language "Chinese" and version "1.2": "[language. ]
// 简体中文\r\n[v.    ] 1.2". A translated label carries its own leading "\r\n" except on the first
// line. A null version or name leaves its line out.
QString CUICheckVersionDialog::DetailLines(const std::string& language, const std::u16string* version,
                                           const std::u16string* name) const
{
    // Each line: its label from the language file as "[text] ", or the fixed
    // label when the file has none.
    const auto label = [this](const char* key, bool first, const char* fixed) {
        bool found = false;
        const QString text = Translate(key, &found);
        if (!found) return QString::fromLatin1(fixed);
        return (first ? QString() : QStringLiteral("\r\n")) + QStringLiteral("[") + text + QStringLiteral("] ");
    };
    QString out = label("00000013.0001", true, "[language. ] ") + LanguageDisplayName(language);
    if (version) out += label("00000013.0002", false, "\r\n[v.    ] ") + QString::fromStdU16String(*version);
    if (name) out += label("00000013.0003", false, "\r\n[name. ] ") + QString::fromStdU16String(*name);
    return out;
}

void CUICheckVersionDialog::SetDetails(const QString& text)
{
    // details_ keeps the CRLF form; only the editor's copy is converted to LF.
    details_ = text;
    if (QPlainTextEdit* edit = DetailsEdit()) {
        QString shown = text;
        edit->setPlainText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
}

// Refreshes only when the low word of code is 0. The direct calls pass 0, and a header-click
// notify qualifies only when its low word is 0. Always returns 1.
int CUICheckVersionDialog::ShowDetails(WPARAM code)
{
    if (LOWORD(code) != 0) return 1;
    if (!list_.HasWindow() || list_.GetColumnCount() == 0) return 1;
    const int view = SelectedView();
    if (view == kPackageView) {
        const ResourceManifest& installed = g_DeviceData.Manifest;
        SetDetails(DetailLines(installed.Language, &installed.VersionCode, &installed.ModelDisplayName));
    } else if (view == kProgramView) {
        SetDetails(DetailLines(g_DeviceData.Language, nullptr, nullptr));
    }
    return 1;
}

LRESULT CUICheckVersionDialog::OnCellEditorNotify(WPARAM wParam, LPARAM lParam) { return OnCellNotify(wParam, lParam); }

LRESULT CUICheckVersionDialog::OnCellNotify(WPARAM wParam, LPARAM)
{
    if (!HasWindow()) return 0;
    // A wParam below 0x10000 has an empty high word and is taken as a bare control id from a cell
    // button.
    if (wParam < 0x10000) OnCheckPackage(static_cast<unsigned>(wParam));
    else if (HIWORD(wParam) == kNotifyHeaderClick) ShowDetails(wParam);
    return 0;
}

void CUICheckVersionDialog::EnableUpgrade(bool enable)
{
    if (QPushButton* button = UpgradeButton()) button->setEnabled(enable);
}

void CUICheckVersionDialog::OnCheckPackage(unsigned controlId)
{
    // Only the button in column 0 of the package view asks for a package.
    CellWindow cell;
    // Clicks from any other cell, or arriving while another view is selected, are ignored.
    if (!list_.HasWindow() || !list_.FindCellByControlId(controlId, &cell) || cell.Column() != 0) return;
    if (SelectedView() != kPackageView) return;

    const QString chosen = ChoosePackage(GetWidget());
    if (chosen.isEmpty()) return;
    // A path stays a native path (UTF-8 here), never GBK text.
    const std::string path = QFile::encodeName(chosen).toStdString();
    // A null manifest means the file was not accepted. chosen_ is then cleared and Upgrade
    // disabled, so a path that failed the check is never used.
    if (std::unique_ptr<ResourceManifest> manifest = CheckPackageFile(model_, path)) {
        SetDetails(QStringLiteral("About the new version:\r\n") +
                   DetailLines(manifest->Language, &manifest->VersionCode, &manifest->ModelDisplayName));
        EnableUpgrade(true);
        chosen_ = path;
    } else {
        SetDetails(QStringLiteral("No new version"));
        EnableUpgrade(false);
        chosen_.clear();
    }
}

void CUICheckVersionDialog::OnButtonUpgrade()
{
    ShowInfo(KeyInstalling(), kStatusLine, 0);
    // Upgrade can still be clicked with no accepted package, so an empty path is reported here.
    if (chosen_.empty()) {
        ShowInfo(KeyNoPackage(), kStatusLine, 2);
        return;
    }
    // The package is read again: only this answer decides.
    std::unique_ptr<ResourceManifest> manifest = CheckPackageFile(model_, chosen_);
    if (!manifest) {
        ShowInfo(KeyNoPackage(), kStatusLine, 2);
        return;
    }
    // A package in another language than the program's is refused before anything is installed.
    if (manifest->Language != g_DeviceData.Language) {
        ShowInfo(KeyOtherLanguage(), kStatusLine, 2);
        return;
    }

    const std::string version = ToGbk(manifest->VersionCode);
    // The installed name for this version is preferred. When it is empty, the current package's
    // file name is used.
    std::string name = InstalledPackageName(model_, version);
    if (name.empty()) name = g_DeviceData.Manifest.PackageFileName;

    // A package that did not arrive in the package folder, or whose version
    // the settings do not record, would not be the one loaded after the
    // restart: that is a failure, and the program keeps running as it is.
    if (!InstallPackage(chosen_, name, version)) {
        ShowInfo(KeyInstallFailed(), kStatusLine, 2);
        return;
    }

    ShowInfo(KeyInstalled(), kStatusLine, 6);
    // A moment for the success line to be seen; the operator's input waits.
    EnableWindow(FALSE);
    QEventLoop pause;
    QTimer::singleShot(kSuccessPauseMs, &pause, &QEventLoop::quit);
    pause.exec(QEventLoop::ExcludeUserInputEvents);
    EnableWindow(TRUE);
    // The dialog ends and the manifest is released before the restart is requested.
    EndDialog(IDOK);
    manifest.reset();
    RequestRestart();
}

void CUICheckVersionDialog::OnButtonRestart()
{
    // Restarts without installing anything.
    EndDialog(IDOK);
    RequestRestart();
}

void CUICheckVersionDialog::ApplyLanguage()
{
    SetWindowText(Translate("00000003.0006"));
    if (QListWidget* views = ViewList()) {
        // An entry whose view id is not known, or whose key has no translation, keeps its current
        // text.
        for (int row = 0; row < views->count(); ++row) {
            QListWidgetItem* item = views->item(row);
            const int view = item->data(Qt::UserRole).toInt();
            const char* key = view == kPackageView ? "00000003.0006.0002"
                              : view == kProgramView ? "00000003.0006.0003"
                                                     : nullptr;
            bool found = false;
            const QString text = key ? Translate(key, &found) : QString();
            if (found) item->setText(text);
        }
    }
    // The button exists only in the package view, so in the program view its caption is not
    // touched.
    if (QPushButton* button = PackageButton()) SetWindowTextOf(button, Translate("00000003.0006.0004"));
    SetDlgItemText(kUpgradeId, Translate("00000003.0006.0005"));
    SetDlgItemText(kCancelId, Translate("00000003.0006.0006"));
    SetDlgItemText(kRestartId, Translate("00000003.0006.0009"));
}

int CUICheckVersionDialog::OnBroadcast(BroadcastType type, BroadcastValue value)
{
    // Language changes are posted to this dialog and applied later through OnUserMessage. Every
    // broadcast returns 0.
    if (type == kApplyLanguage) PostToSelf(type, static_cast<LPARAM>(value));
    return 0;
}

LRESULT CUICheckVersionDialog::OnUserMessage(WPARAM wParam, LPARAM lParam)
{
    // A nonzero answer from the base class means the message was handled there.
    if (const LRESULT handled = CUIBaseClassDialog::OnUserMessage(wParam, lParam)) return handled;
    if (wParam == kApplyLanguage) ApplyLanguage();
    return 0;
}

BOOL CUICheckVersionDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Only clicks on Cancel, Upgrade and Restart are handled here; everything else goes to the
    // base class.
    if (HIWORD(wParam) != BN_CLICKED) return CUIBaseClassDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case kCancelId:
        OnCancel();
        return TRUE;
    case kUpgradeId:
        OnButtonUpgrade();
        return TRUE;
    case kRestartId:
        OnButtonRestart();
        return TRUE;
    default:
        return CUIBaseClassDialog::OnCommand(wParam, lParam);
    }
}

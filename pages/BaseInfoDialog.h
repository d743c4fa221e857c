#pragma once
// The base information tab of both model pages: the radio's identification
// texts and frequency limits in a two-column list, caption and value, each
// value editable in place when the package allows it. The 4720K terminal
// shows four rows (firmware, sub-firmware, serial number, hardware).
#include <string>

#include <QString>

#include "Application/mfc/core/impl/ListCtrlEx.h"
#include "device/record/DeviceData.h"
#include "pages/ParameterPage.h"

class TextTokenizer;
class QLineEdit;

class CUIBaseInfoDialog : public CUIParameterPage {
public:
    static constexpr UINT kTemplateId = 103;
    static constexpr UINT kHtmlResourceId = 105;
    static constexpr COLORREF kBackground = 0xF4E6CF;
    static constexpr int kListId = 1005;
    static constexpr int kEdition4720K = kEditionTextTerminal;

    static constexpr unsigned kBaseInfoReadEvent = 5;
    static constexpr unsigned kBaseInfoWrittenEvent = 13;
    static constexpr unsigned kBaseInfoCollectedEvent = 17;

    // The texts of the record this page shows, in the order of the
    // last-accepted texts.
    enum Field : int {
        kModelName,
        kFirmware,
        kSubFirmware,
        kProductSerialNumber,
        kHardware,
        kMinFrequency,
        kMaxFrequency,
        kFieldCount
    };

    // Cell-window flags of a value: an edit shown when its cell is
    // activated, or one that is never shown (the value can be read, not
    // edited).
    static constexpr CellWindowFlags kEditableValue = 0x120008;
    static constexpr CellWindowFlags kReadOnlyValue = 0x220008;

    explicit CUIBaseInfoDialog(CWnd* parent = nullptr);
    ~CUIBaseInfoDialog() override;

    BOOL OnInitDialog() override;
    void InitPage() override;
    void ApplyLanguage() override;
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) override;
    int OnBroadcast(BroadcastType type, BroadcastValue value) override;
    LRESULT OnCellEditorNotify(WPARAM wParam, LPARAM lParam) override;

    // Record to page.
    void FillFromRecord(DeviceParameters& parameters);
    // Page to record. Six rows: false when the minimum frequency lies above
    // the maximum (stored all the same); four rows: false at the first
    // empty row (the rows before it stay stored).
    bool StoreToRecord(DeviceParameters& parameters);
    void OnCollectRequest() override;

    bool IsFourRowLayout() const { return GetEdition() == kEdition4720K; }
    int RowCount() const;
    // The field a row shows in the current layout.
    Field RowField(int row) const;
    CListCtrlEx& List() { return list_; }
    const QString& LastAccepted(Field f) const { return lastAccepted_[f]; }

    // The typing checks on the edit's GBK text. CheckTextLength: at most n
    // bytes of any kind; CheckPrintableText: printable ASCII, then at most n.
    // A refused change puts lastAccepted back into the edit, caret at the end.
    static bool CheckTextLength(QLineEdit* edit, QString& lastAccepted, int n);
    static bool CheckPrintableText(QLineEdit* edit, QString& lastAccepted, int n);

private:
    void ReloadPage(bool toRecord) override;
    QLineEdit* CellEdit(int row);
    void OnReadReply(const TextTokenizer* copy);
    int ReplyKind() const { return IsFourRowLayout() ? 2 : 1; }
    void NormalizeFrequencyCell(int row, Field field, unsigned fallback);

    CListCtrlEx list_{0};
    QString lastAccepted_[kFieldCount];
    ModelCapabilities* capabilities_;
    DeviceParameters* parameters_;
};

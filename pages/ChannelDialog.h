#pragma once
// The channel list page: one row per channel of the device record with its
// number, transmit and receive frequencies in MHz and bandwidth, a radio
// button that marks the current channel, and "-" and "+" buttons that remove
// the channel or add one after it; the "-" and "+" column headers clear the
// list or append a channel. Frequencies are checked while typed and against
// 410 to 470 MHz when their editor loses the focus. With the personality page
// it exchanges two text events: the current channel's bandwidth name (20,
// posted) and the chosen air baud rate's name (21, received).
//
// The 4720K edition (9) shows only the transmit frequency and the buttons.
#include <string>

#include <QString>

#include "Application/mfc/core/UiHelpers.h"
#include "Application/mfc/core/impl/ListCtrlEx.h"
#include "device/record/DeviceData.h"
#include "pages/ParameterPage.h"

class TextTokenizer;

class CUIChannelDialog : public CUIParameterPage {
public:
    static constexpr UINT kTemplateId = 106;
    static constexpr UINT kHtmlId = 107;
    static constexpr COLORREF kBackground = 0xF4E6CF;
    static constexpr int kListId = 1008;

    static constexpr BroadcastType kLanguageChanged = kApplyLanguage;
    static constexpr BroadcastType kChannelListRead = 6;
    static constexpr BroadcastType kCurrentChannelRead = 7;
    static constexpr BroadcastType kChannelListWritten = 11;
    static constexpr BroadcastType kCurrentChannelWritten = 12;
    static constexpr BroadcastType kCollectRequest = kCollectRequestEvent;
    static constexpr BroadcastType kChannelCollected = 16;
    static constexpr BroadcastType kReloadPages = kReloadPagesEvent;
    static constexpr BroadcastType kChannelToPersonality = 20;
    static constexpr BroadcastType kPersonalityToChannel = 21;

    // What a frequency cell shows when it holds no valid frequency.
    static const QString& InvalidText();

    explicit CUIChannelDialog(CWnd* parent = nullptr);
    ~CUIChannelDialog() override;

    BOOL OnInitDialog() override;
    void InitPage() override;
    void ApplyLanguage() override;
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) override;
    int OnBroadcast(BroadcastType type, BroadcastValue value) override;
    LRESULT OnCellEditorNotify(WPARAM wParam, LPARAM lParam) override;

    // Record to page (callers hold the update guard): rows, numbers,
    // frequencies, bandwidths and button captions.
    void FillFromRecord(DeviceData& data);
    // The current channel's radio button checked, every other one not; a
    // current channel outside the list gives way to the nearest row.
    void FillCurrentChannel(DeviceData& data);
    // Page to record. False at the first frequency cell that holds no valid
    // frequency (the rows before it stay stored), or when no channel is
    // marked current.
    bool StoreToRecord(DeviceData& data);
    // Stores the page and answers the collection pass, or shows why not.
    void OnCollectRequest() override;
    // Gives the current channel the bandwidth that the air baud rate
    // `rateName` (8-bit) fits best.
    void SelectBandwidthForLinkRate(const std::string& rateName);

    // The typing check of a frequency editor against the text its cell
    // holds: a change that breaks the pattern puts that text back.
    bool CheckFrequencyText(CWnd* edit, const QString& previous);

    CListCtrlEx& List() { return list_; }
    int ChannelLimit() const { return channelLimit_; }
    bool IsCompact() const { return GetEdition() == kEditionTextTerminal; }
    // Columns of the buttons in this page's layout.
    int MinusColumn() const { return IsCompact() ? 2 : 4; }
    int PlusColumn() const { return IsCompact() ? 3 : 5; }

private:
    void ReloadPage(bool toRecord) override;
    void BuildColumns();
    void BuildRows(DeviceData& data);
    void FillBandwidthCombo(CWnd* combo);
    void SyncChannelEntries(int row);
    // A list with rows always has a current channel: when no row is marked,
    // the row nearest to `preferred` is. The record's current channel
    // follows the mark.
    void KeepACurrentChannel(int preferred);
    void OnReadReply(const TextTokenizer* copy);
    void SetChannelCaption(int row, int index);
    CWnd* FindFrequencyEdit(unsigned id, int* row, int* column);
    void PostBandwidth(int row, int column);
    CellWindowFlags CellFlags(int column) const;
    int ColumnCountForLayout() const { return IsCompact() ? 4 : 6; }

    CListCtrlEx list_{0};
    ReentryFlag updating_;
    int channelLimit_ = 0;
};

#pragma once
// The base of the pages that show part of the device record: the events all
// of them answer, and how an event travels from the sender's thread to the
// page's UI thread.
#include <span>

#include <QWidget>

#include "Application/mfc/core/UIBaseClassDialog.h"

class TextTokenizer;

class CUIParameterPage : public CUIBaseClassDialog {
public:
    // The collection pass before a write (posted on with its record's code:
    // 1 asks the page to store itself and answer).
    static constexpr BroadcastType kCollectRequestEvent = 14;
    // Reload (lParam 2: page to record; otherwise record to page).
    static constexpr BroadcastType kReloadPagesEvent = 18;

    // The status lines of a section whose read brought no reply, one for each
    // reason its event may carry instead (core/affair/IThreadAffair.h). A cut
    // or a lost link shows none: the command's own end names it.
    struct SectionReadLines {
        const char* noReply;                // nothing came in time (none: no line)
        const char* unusable;               // an answer came but could not be used
        const char* inDoubt = nullptr;      // lines came that nobody asked for (none: as unusable)
        const char* overLimit = nullptr;    // more than the edition shows; its "%1" is the limit (none: as unusable)
        int limit = 0;                      // 0: unknown, over the limit shows as unusable
    };
    // The status lines of a section that a write did not get confirmed, for
    // the answer or the reason its event carries. A cut or a lost link shows
    // none: the command's own end names it.
    struct SectionWriteLines {
        const char* notConfirmed;          // nothing came in time, or the answer says not taken
        const char* unusable;              // an answer came but could not be used
        const char* refused = nullptr;     // the radio refused a setting (none: as notConfirmed)
        const char* inDoubt = nullptr;     // lines came that nobody asked for (none: as unusable)
    };

    using CUIBaseClassDialog::CUIBaseClassDialog;

    // The language change, the collection pass and reload, as every
    // parameter page answers them; any other message goes to the base.
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) override;
    // The collection pass: the page stores itself into the record and
    // answers, or shows why it cannot.
    virtual void OnCollectRequest() = 0;

protected:
    // Reload: page to record (toRecord) or record to page.
    virtual void ReloadPage(bool toRecord) = 0;

    // What an event carries to the UI thread.
    enum class EventCopy {
        Value,       // the event's value itself
        RecordCode,  // the code of the queued event record it points to
        ReplyFrame,  // a copy of the reply frame it points to (0 for none)
        RecordText,  // a copy of its event record's text (0 for none)
    };
    struct EventRoute {
        BroadcastType type;
        EventCopy copy;
    };

    // Posts the event to this page as WM_USER_CALLBACK (type, what its route
    // copies); an event without a route is not posted. Safe on the sender's
    // thread.
    void RouteToSelf(BroadcastType type, BroadcastValue value, std::span<const EventRoute> routes);

    // On the UI thread, the copied reply a message carries; null when the
    // message carries none (a reason why none came, or nothing).
    static const TextTokenizer* CopiedReply(LPARAM lParam);
    // On the UI thread, the copied read reply a message carries; null when
    // the read got none, and the section's line for the reason is shown for
    // event.
    const TextTokenizer* ReadReplyOrReport(LPARAM lParam, BroadcastType event, const SectionReadLines& lines);
    // On the UI thread, a write section's message: a copied reply that
    // decodes (as ParseReplyCopy with kind) to a refusal, or the reason why
    // none came, gets the section's line for event; a confirmation shows
    // nothing.
    void ReportWrite(LPARAM lParam, int kind, BroadcastType event, const SectionWriteLines& lines);

private:
    // The lines reads and writes show alike for a reason: none for a cut or
    // a lost link (the command's own end names them), the unusable line, the
    // in-doubt line (the unusable one when there is none). False for any
    // other reason.
    bool ShowSharedReason(BroadcastValue reason, int line, const char* unusable, const char* inDoubt);
};

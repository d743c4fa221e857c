/*
 * Turns event values passed as raw pointers into things the UI thread owns: a reply frame becomes
 * a tokenizer over its bytes, and a queued record becomes its code or payload text. A copied reply
 * can be decoded again through the window services' data model. Page answers and text events are
 * queued through a controller, and three shared dialog fonts are cached.
 */
#include "pages/PageSupport.h"

#include <array>
#include <optional>

#include <QStringList>

#include "Application/mfc/core/WindowServices.h"
#include "core/affair/IThreadAffair.h"
#include "core/controller/CBRCAST.h"
#include "core/controller/IController.h"
#include "core/controller/IDatamodel.h"
#include "core/serial/Protocol.h"

std::unique_ptr<TextTokenizer> CopyReplyFrame(BroadcastValue frame)
{
    // A section that brought no reply carries the reason in place of the
    // reply's address (no address is that small).
    if (frame <= kSectionAnswerOverLimit) return nullptr;
    // The value is read as a frame pointer only after the reason codes are ruled out.
    const auto* reply = reinterpret_cast<const protocol*>(frame);
    return std::make_unique<TextTokenizer>(reply->getData(), static_cast<unsigned>(reply->getLength()), "");
}

int EventRecordCode(BroadcastValue record)
{
    const auto* r = reinterpret_cast<const CBRCAST*>(record);
    return r ? r->GetCode() : 0;
}

std::unique_ptr<std::string> CopyEventRecordText(BroadcastValue record)
{
    const auto* r = reinterpret_cast<const CBRCAST*>(record);
    if (!r) return nullptr;
    const unsigned char* payload = r->GetPayload();
    const int length = r->GetPayloadLength();
    auto text = std::make_unique<std::string>();
    // A record with no payload, or a length of zero or less, gives an empty string rather than
    // null, so callers can tell an empty text from a missing record.
    if (payload && length > 0) text->assign(reinterpret_cast<const char*>(payload), static_cast<std::size_t>(length));
    return text;
}

int ParseReplyCopy(const TextTokenizer* copy, DeviceData* record, int kind)
{
    IDatamodel* model = GetWindowServices().model;
    if (!copy || !model) return 0;
    // The copy is wrapped from offset 0 over its whole length, so the model parses it as it would
    // the original frame.
    protocol reply(copy->GetData(), 0, static_cast<int>(copy->GetLength()), nullptr);
    return model->ParseReply(&reply, record, kind);
}

void PostCollectedEvent(IController* controller, unsigned type)
{
    if (controller) controller->PostBroadcast(new CBRCAST(type, 1));
}

void PostTextEvent(IController* controller, unsigned type, const std::string& text)
{
    if (controller) controller->PostBroadcast(new CBRCAST(type, text.data(), static_cast<int>(text.size())));
}

const QFont& SharedDialogFont(SharedFontSlot slot)
{
    // There is one slot for each of the three SharedFontSlot values. Each font is built on first
    // request, and since the static array never moves, the returned reference stays valid.
    static std::array<std::optional<QFont>, 3> fonts;
    std::optional<QFont>& font = fonts[static_cast<std::size_t>(slot)];
    if (!font) {
        QFont f;
        // The dialog font's name; where it is not installed the font
        // matching picks the system's sans-serif face.
        f.setFamilies(QStringList{QStringLiteral("MS Shell Dlg"), QStringLiteral("Sans Serif")});
        f.setStyleHint(QFont::SansSerif);
        f.setPointSize(12);
        font = f;
    }
    return *font;
}

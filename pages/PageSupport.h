#pragma once
// What the parameter pages share: copying an event's value on the sender's
// thread into something the page owns on the UI thread, decoding a copied
// reply, answering the collection pass, the text events between pages, and
// the shared 12-point font.
#include <cstdint>
#include <memory>
#include <string>

#include <QFont>

#include "core/app/TextTokenizer.h"
#include "core/controller/CallBackViewer.h"

class IController;
struct DeviceData;

// The two halves of a packed option value (OptionItem::Value, or what
// FindOptionValue answers): the device value in the high 16 bits, a second
// number (such as a protocol's mask bit) in the low 16.
inline int OptionDeviceValue(std::uint32_t packed) { return static_cast<int>((packed >> 16) & 0xFFFFu); }
inline int OptionSecondNumber(std::uint32_t packed) { return static_cast<int>(packed & 0xFFFFu); }

// A copy of the bytes of the reply frame an event carries (the value is a
// `protocol*`), as a tokenizer with the empty delimiter; null for a null frame
// or a reason why no reply came.
std::unique_ptr<TextTokenizer> CopyReplyFrame(BroadcastValue frame);

// The code of the queued event record an event carries (the value is a
// `CBRCAST*`, read during the call); 0 for a null record.
int EventRecordCode(BroadcastValue record);

// A copy of the payload of the queued event record an event carries, as an
// 8-bit text (a text event between pages); null for a null record.
std::unique_ptr<std::string> CopyEventRecordText(BroadcastValue record);

// Decodes a copied reply with the data model of the window services: into
// record (null: only whether the radio acknowledged), as a byte frame
// (kind 1) or a text answer (kind 2). 0 without a copy or a data model.
int ParseReplyCopy(const TextTokenizer* copy, DeviceData* record, int kind);

// Queues (type, 1): a page's answer to the collection pass.
void PostCollectedEvent(IController* controller, unsigned type);
// Queues (type, text) with the text's bytes, without a terminating zero.
void PostTextEvent(IController* controller, unsigned type, const std::string& text);

// The program's shared fonts, each made once, the first time it is asked
// for, as the 12-point dialog font.
enum class SharedFontSlot { BaseInformation = 0, ChannelList = 1, ResourceUpgrade = 2 };
const QFont& SharedDialogFont(SharedFontSlot slot);

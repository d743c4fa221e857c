#include "device/model/DataModel.h"

#include <cstring>

#include "core/app/TextTokenizer.h"
#include "core/controller/IController.h"
#include "core/serial/SerialTypes.h"
#include "core/serial/Protocol.h"
#include "core/serial/TimeScale.h"
#include "device/record/DeviceData.h"

namespace {

// Item separator of a command script.
constexpr char kScriptSectionSeparator[] = "\x04\x04";

const DataModel::CommandRow kCommands[DataModel::kCommandCount] = {
    {"OnDeviceConnected", &DataModel::OnDeviceConnected},
    {"OnReadAll", &DataModel::OnReadAll},
    {"OnWriteAll", &DataModel::OnWriteAll},
    {"CheckEsdbFile", &DataModel::CheckEsdbFile},
    {"OnKT4730PEncryptedFileName", &DataModel::OnKT4730PEncryptedFileName},
    {"OnWriteInputVoltageCal", &DataModel::OnWriteInputVoltageCal},
    {"OnEnterConfigMode_QV_KT4720K", &DataModel::OnEnterConfigMode_QV_KT4720K},
    {"OnQuitConfigMode_QV_KT4720K", &DataModel::OnQuitConfigMode_QV_KT4720K},
    {"OnReadAll_QV_KT4720K", &DataModel::OnReadAll_QV_KT4720K},
    {"OnWriteAll_QV_KT4720K", &DataModel::OnWriteAll_QV_KT4720K},
};

}  // namespace

const DataModel::CommandRow* DataModel::CommandTable() { return kCommands; }

DataModel::DataModel(IController** controllerSlot) : controllerSlot_(controllerSlot) {}

DataModel::~DataModel()
{
    // The terminal stays in configuration mode until told to leave it, so the
    // 4720K edition ends its session with the radio here. This runs in the
    // program's shutdown, so no wait of it may be without limit.
    if (edition_ == kEditionTextTerminal) QuitConfigModeAtShutdown(ScaledMs(kShutdownLockWaitMs));
}

void DataModel::OnClosing()
{
    IController* controller = Controller();
    // A link that hung up carries no exit frame any more; the command in
    // flight fails by itself and finds the link gone.
    const bool alive = controller && controller->ClientControl(kLinkControlQuery, 0);
    // The wait covers the command's exit frame, whose reply time-out follows
    // the time scale: so does the wait.
    cut_.BeginClosing(
        [controller] {
            if (controller) controller->ClientControl(kLinkControlCancelWaits, 0);
        },
        alive, ScaledMs(CommandCut::kLetGoTimeoutMs));
}

void DataModel::OnClosed() { cut_.EndClosing(); }

std::intptr_t DataModel::ExecuteCommand(IThreadAffair* unit, const char* text, unsigned length, const char* name)
{
    std::intptr_t result = -1;
    if (!name) return -1;
    const CommandRow* row = nullptr;
    for (const CommandRow& r : kCommands) {
        if (std::strcmp(r.name, name) == 0) {
            row = &r;
            break;
        }
    }
    if (!row) return -1;

    // A script is split into items at 0x04 0x04; a text passed with its
    // length (a package path or version) is one item as it stands.
    const char* data = text ? text : "";
    if (length == 0) {
        TextTokenizer items(data, static_cast<unsigned>(std::strlen(data)), kScriptSectionSeparator);
        (this->*row->handler)(unit, &items, &result);
    } else {
        TextTokenizer items(text ? data : "", text ? length : 0, "");
        (this->*row->handler)(unit, &items, &result);
    }
    return result;
}

int DataModel::ParseReply(protocol* reply, DeviceData* record, int kind)
{
    if (!reply) return 0;
    switch (kind) {
    case 1:
        if (!CheckFrame(reply)) return 0;
        return ParseFrameReply(reply, record);
    case 2:
        return ParseTextReply(reply->getData(), static_cast<unsigned>(reply->getLength()), record);
    default:
        return 0;
    }
}

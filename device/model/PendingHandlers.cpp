// Stand-ins for the device commands and reply decoders that are not built yet:
// every command fails (-1) and every reply is refused, so the program links and
// the command table is complete. Each radio family removes its part of this
// file when its own implementation lands.
#include "device/model/DataModel.h"

// --- byte-frame radios ------------------------------------------------------
void DataModel::OnDeviceConnected(IThreadAffair*, TextTokenizer*, std::intptr_t* result) { *result = -1; }
void DataModel::OnReadAll(IThreadAffair*, TextTokenizer*, std::intptr_t* result) { *result = -1; }
void DataModel::OnWriteAll(IThreadAffair*, TextTokenizer*, std::intptr_t* result) { *result = -1; }
void DataModel::OnWriteInputVoltageCal(IThreadAffair*, TextTokenizer*, std::intptr_t* result) { *result = -1; }
bool DataModel::CheckFrame(protocol*) { return false; }
int DataModel::ParseFrameReply(protocol*, DeviceData*) { return -1; }
int DataModel::ParseAckReply(protocol*) { return -1; }
int DataModel::ParseReadReply(protocol*, DeviceData*) { return -1; }
std::uint8_t DataModel::CheckByte(const std::uint8_t*, unsigned) { return 0; }
int DataModel::Transact(const std::uint8_t*, unsigned, protocol** reply, IThreadAffair*, const std::uint8_t*,
                        const std::uint8_t*)
{
    if (reply) *reply = nullptr;
    return -1;
}

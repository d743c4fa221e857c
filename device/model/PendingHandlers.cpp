// Stand-ins for the device commands and reply decoders that are not built yet:
// every command fails (-1) and every reply is refused, so the program links and
// the command table is complete. Each radio family removes its part of this
// file when its own implementation lands.
#include "device/model/DataModel.h"

// --- byte-frame radios ------------------------------------------------------
void DataModel::OnDeviceConnected(IThreadAffair*, TextTokenizer*, std::intptr_t* result) { *result = -1; }

// --- 4720K terminal -----------------------------------------------------------
void DataModel::OnEnterConfigMode_QV_KT4720K(IThreadAffair*, TextTokenizer*, std::intptr_t* result) { *result = -1; }
void DataModel::OnQuitConfigMode_QV_KT4720K(IThreadAffair*, TextTokenizer*, std::intptr_t* result) { *result = -1; }
void DataModel::OnReadAll_QV_KT4720K(IThreadAffair*, TextTokenizer*, std::intptr_t* result) { *result = -1; }
void DataModel::OnWriteAll_QV_KT4720K(IThreadAffair*, TextTokenizer*, std::intptr_t* result) { *result = -1; }
void DataModel::SendTextCommand(const char*, const char*, const char*, std::intptr_t* result)
{
    if (result) *result = 0;
}
int DataModel::ParseTextReply(const unsigned char*, unsigned, DeviceData*) { return -1; }
void DataModel::QuitConfigModeAtShutdown() {}

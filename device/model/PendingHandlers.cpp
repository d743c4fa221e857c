// Stand-ins for the device commands and reply decoders that are not built yet:
// every command fails (-1) and every reply is refused, so the program links and
// the command table is complete. Each radio family removes its part of this
// file when its own implementation lands.
#include "device/model/DataModel.h"

// --- byte-frame radios ------------------------------------------------------
void DataModel::OnDeviceConnected(IThreadAffair*, TextTokenizer*, std::intptr_t* result) { *result = -1; }

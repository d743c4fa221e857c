#pragma once
// What of a radio frame must never reach a log line: the server password of
// the network settings, in the network write request (item 'E') and in a read
// reply (item 'D'). Its value bytes become '*'; everything else, the lengths
// included, stays as it was. The bytes may be one frame or a run of received
// bytes (noise, frames, a frame cut short): a frame is masked wherever it
// begins, up to where its bytes end.
#include <vector>

void MaskFrameForLog(std::vector<unsigned char>& bytes);
// Installs MaskFrameForLog as the frame object's log masker (idempotent).
void InstallFrameLogMask();

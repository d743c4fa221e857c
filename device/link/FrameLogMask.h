#pragma once
// What of a radio frame must never reach a log line: the server password of
// the network settings, in the network write request (item 'E') and in a read
// reply (item 'D'). Its value bytes become '*'; everything else, the lengths
// included, stays as it was. The bytes may be one frame or a run of received
// bytes (noise, frames, a frame cut short or damaged, the rest of a frame
// whose beginning went): a frame is masked wherever it begins, up to where its
// bytes end, and network items are recognised also without their frame's
// head. Where the shape is damaged, what may be the password is hidden
// rather than shown: also the check byte and ETX of a whole frame that the
// line may have ended inside its password (an end byte added in front of or
// inside the password item), and what follows such a frame up to the next
// STX.
//
// Shape cannot tell every damage, so the mask also hides the passwords the
// program knows (noted below) wherever they show: any four bytes of one in a
// row, whatever surrounds them. A password shorter than four bytes is too
// common a text to hide everywhere; it is hidden whole where it shows inside
// a damaged frame or item run of the network settings.
//
// A run of received bytes may begin where the receive side dropped what came
// before it (a reply whose head was lost, read in two pieces, its first piece
// dropped without a log line): MaskAfterDroppedForLog masks it with what was
// dropped in front.
#include <cstddef>
#include <string_view>
#include <vector>

void MaskFrameForLog(std::vector<unsigned char>& bytes);
// Masks `bytes` for a log line when they followed `dropped` on the line: what
// the receive side dropped (noise, bytes it could place in no frame, a frame
// it refused, bytes it took for a log line before) since the last frame it
// cut whole. The bytes are masked as the end of the whole run, so a frame
// whose head went with the dropped bytes is masked as if it had come in one
// piece, and lose whatever MaskFrameForLog hides of them alone. Besides, from
// their start up to the first head that may begin a frame (STX with the
// letter of an acknowledgement or a read reply, or an STX at their end),
// every byte that no frame's head places as something other than the
// password is hidden: whatever was lost before them, they may be the
// password's rest. With nothing dropped, this is MaskFrameForLog. `dropped`
// is left as it is.
void MaskAfterDroppedForLog(const std::vector<unsigned char>& dropped, std::vector<unsigned char>& bytes);
// True when `frame`, a whole frame as the receive side cut it, may have been
// cut inside its password (see MaskFrameForLog): the bytes that follow it on
// the line may be the password's rest, to be masked behind it.
bool PasswordMayRunPastFrame(const std::vector<unsigned char>& frame);
// Installs MaskFrameForLog as the frame object's log masker (idempotent).
void InstallFrameLogMask();

// The passwords the mask knows: the one the record holds, the one last sent
// in a network write and the one last read in a reply. Each note replaces the
// last of its kind; a password ends at its first zero byte, and one of blanks
// alone (an empty field travels as one blank) is no secret. Any thread may
// note while others mask.
enum class LogSecret { Held, Sent, Read };
void NoteLogSecret(LogSecret kind, std::string_view password);
// Notes the password that a whole network write carries (as sent) or a whole
// read reply carries (as read); any other bytes note nothing.
void NoteFrameSecret(const unsigned char* bytes, std::size_t count);
// Forgets every noted password.
void ForgetLogSecrets();

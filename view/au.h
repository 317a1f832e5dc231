// Sound documents: the audio stream that reads a Sun/NeXT, DEC or AIFF file
// into one block of 16-bit or 8-bit PCM samples, and the player that hands the
// block to the wave-output device when the load ends. One sound plays at a
// time; the main frame is the device's callback window and releases the
// device and the block when playback is done.
#pragma once

#include "library/htformat.h"
#include "platform/kernel/memory.h"
#include "platform/mmsystem/mmsystem.h"

// The player's state, shared with the main frame: the open device or null,
// the sample block being played or null, 1 from the moment the player cuts a
// sound off until the frame has handled the next done notification, and the
// one wave header handed to the device.
extern HWAVEOUT hwo;
extern HGLOBAL hSnd;
extern int bSoundDeviceReset;
extern WAVEHDR wh;

// The converter of "audio/basic" and "audio/x-aiff" to "www/present".
HTStream* AUStream(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink);

// Plays `length` bytes at `data` (inside the block `hData`, which the player
// then owns) in `format`; 1 when playback started, else 0.
int PlaySound(const PCMWAVEFORMAT* format, BYTE* data, DWORD length, HGLOBAL hData);

// The text of a wave-output error code.
const char* waveErrStrings(MMRESULT code);

// Reverses the bytes of each 32-bit, respectively 16-bit, value in place.
void swapLongs(DWORD* values, DWORD count);
void swapShorts(WORD* values, DWORD count);

// The frame's handling of a done notification from `device`: when it comes
// from the open device, the device is closed and the block freed.
void AuPlaybackDone(HWAVEOUT device);
// Stops playback, closes the device and frees the block (at shut-down).
void AuCleanup();

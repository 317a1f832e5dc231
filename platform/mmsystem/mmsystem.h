// Wave output: PCM samples played through the system's default audio output
// (Qt Multimedia), with the device's notifications posted to a callback window.
//
// A device is opened on the wave mapper with a format, fed prepared headers
// whose samples it plays in order, and closed once nothing is queued. The
// callback window receives MM_WOM_OPEN after the open, MM_WOM_DONE (wParam the
// device, lParam the header) once for every written header, when it has been
// played or when a reset cut it off, and MM_WOM_CLOSE after the close. Device
// handles are never reused within a run, so a late notification names a device
// that is gone, never a newer one.
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"

using MMRESULT = UINT;

struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;
using LPHWAVEOUT = HWAVEOUT*;

constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;

// waveOutOpen's callback kinds.
constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_WINDOW = 0x00010000;

constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMAT {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
};

struct PCMWAVEFORMAT {
    WAVEFORMAT wf;
    WORD wBitsPerSample;
};

struct WAVEHDR {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    std::uintptr_t dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    std::uintptr_t reserved;
};
using LPWAVEHDR = WAVEHDR*;

constexpr DWORD WHDR_DONE = 0x00000001;
constexpr DWORD WHDR_PREPARED = 0x00000002;
constexpr DWORD WHDR_BEGINLOOP = 0x00000004;
constexpr DWORD WHDR_ENDLOOP = 0x00000008;
constexpr DWORD WHDR_INQUEUE = 0x00000010;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;
constexpr MMRESULT WAVERR_SYNC = 35;

// The notifications a callback window receives.
constexpr UINT MM_WOM_OPEN = 0x3BB;
constexpr UINT MM_WOM_CLOSE = 0x3BC;
constexpr UINT MM_WOM_DONE = 0x3BD;

// Opens a device for `format` (PCM, 1 to 8 channels, 8 or 16 bits, a block
// alignment and byte rate that agree). With CALLBACK_WINDOW, `callback` is the
// HWND that receives the notifications; `instance` is kept for the caller.
// On failure *phwo is null: MMSYSERR_BADDEVICEID when there is no output
// device (or the id names none), WAVERR_BADFORMAT when the format is refused.
MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, const WAVEFORMAT* format,
                     std::uintptr_t callback, std::uintptr_t instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR header, UINT size);
// WAVERR_STILLPLAYING while the header is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR header, UINT size);
// Queues a prepared header; its samples are read from its data until it is done.
MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR header, UINT size);
// Stops playback: every queued header is marked done and its MM_WOM_DONE posted.
MMRESULT waveOutReset(HWAVEOUT hwo);
// WAVERR_STILLPLAYING while headers are queued; MMSYSERR_INVALHANDLE for a
// handle that names no open device.
MMRESULT waveOutClose(HWAVEOUT hwo);

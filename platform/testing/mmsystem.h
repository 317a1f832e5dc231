// Wave output for tests: a recording device in place of the system's audio
// output. It keeps every call it receives, hands each written block's samples
// and format to the test, and holds written blocks as "playing" until the test
// finishes them or a reset cuts them off; either posts one MM_WOM_DONE per block.
#pragma once

#include <string>
#include <vector>

#include "platform/mmsystem/mmsystem.h"

namespace platform {

struct RecordedWaveBlock {
    HWAVEOUT device;
    PCMWAVEFORMAT format;
    std::string samples;
};

struct WaveRecording {
    // One line per call that reached the layer: "open", "prepare", "write",
    // "reset", "unprepare", "close", with "=N" after the name when it failed
    // with code N.
    std::vector<std::string> calls;
    std::vector<RecordedWaveBlock> blocks;
};

// Makes the recording device the one every later open uses (true), or the
// system's output again (false). Either clears the recording and the failures.
void UseRecordingWaveDevice(bool on);
// The next opens, respectively writes, of the recording device fail with
// `code` (0: succeed again).
void FailRecordingWaveOpen(MMRESULT code);
void FailRecordingWaveWrite(MMRESULT code);
const WaveRecording& RecordedWaveOutput();
// Every block still playing on the recording device has played to its end.
void FinishRecordedPlayback();
// Devices open now, whatever their kind.
int OpenWaveDevices();

} // namespace platform

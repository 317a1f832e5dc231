// Wave output: the calls' rules and the notifications, on the recording device;
// and the system's default output, which may well be missing on a test machine.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/windowhooks.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/testing/mmsystem.h"
#include "platform/testing/windows.h"
#include "platform/user/hwnd.h"
#include "platform/user/wnd.h"

namespace {

// One notification as the window procedure got it. For MM_WOM_DONE, device is the wave handle from
// wParam and header is the address of the finished WAVEHDR from lParam.
struct Note {
    UINT message;
    WPARAM device;
    LPARAM header;
};

// A window that keeps the wave notifications it receives.
class NoteWindow : public CWnd {
  public:
    // The three wave output messages have consecutive values, open, close, done, so one range test
    // catches them. They are kept in order of arrival and not passed on; the rest goes to CWnd,
    // which the window needs for its creation and destruction.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message >= MM_WOM_OPEN && message <= MM_WOM_DONE) {
            notes.push_back({message, wParam, lParam});
            return 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<Note> notes;
};

// Builds a format whose derived fields agree with each other: pcm(2, 22050, 16) gives a block of 2
// * 16 / 8 = 4 bytes and 22050 * 4 = 88200 bytes a second. The block size has to be set first,
// because the byte rate is computed from it. Nothing is checked here, so a test can also build a
// format that must be refused.
PCMWAVEFORMAT pcm(WORD channels, DWORD rate, WORD bits) {
    PCMWAVEFORMAT f{};
    f.wf.wFormatTag = WAVE_FORMAT_PCM;
    f.wf.nChannels = channels;
    f.wf.nSamplesPerSec = rate;
    f.wf.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.wf.nAvgBytesPerSec = rate * f.wf.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

class Wave : public ::testing::Test {
  protected:
    // The recording device is chosen before a test can open anything, and the window exists before
    // its handle is passed as the callback.
    void SetUp() override {
        platform::EnsureGuiApplication();
        platform::UseRecordingWaveDevice(true);
        window = std::make_unique<NoteWindow>();
        ASSERT_TRUE(window->Create(nullptr, "Notes", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100),
                                   nullptr, 0));
    }
    // Messages still pending are handled before the recording device is put away. The count of
    // open devices must then be zero, so a test that opens a device has to close it, or it fails
    // here.
    void TearDown() override {
        window->DestroyWindow();
        platform::ProcessPendingMessages();
        platform::UseRecordingWaveDevice(false);
        EXPECT_EQ(0, platform::OpenWaveDevices());
    }
    // Opens the default device with the fixture's window as the callback target, so the
    // notifications end up in window->notes.
    MMRESULT open(HWAVEOUT* h, const PCMWAVEFORMAT& f) {
        return waveOutOpen(h, WAVE_MAPPER, &f.wf, reinterpret_cast<std::uintptr_t>(window->m_hWnd),
                           0, CALLBACK_WINDOW);
    }
    // Notifications wait in the message queue, so the queue is emptied before the notes are read.
    // The notes are not cleared between calls: each result is the whole history since SetUp, and
    // an expected list grows by what happened since the last call.
    std::vector<UINT> messages() {
        platform::ProcessPendingMessages();
        std::vector<UINT> out;
        for (const Note& n : window->notes)
            out.push_back(n.message);
        return out;
    }
    std::unique_ptr<NoteWindow> window;
};

// At namespace scope because the hook is a plain function without a context argument. It outlives
// a test, so its user clears it first.
std::vector<UINT> hookedPosts;

BOOL recordPost(HWND, UINT message, std::uintptr_t, std::intptr_t) {
    hookedPosts.push_back(message);
    return TRUE;
}

} // namespace

TEST_F(Wave, ABlockPlaysToItsEndAndEachStepNotifiesTheWindow) {
    HWAVEOUT h = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, open(&h, pcm(2, 22050, 16)));
    ASSERT_TRUE(h);
    // The array holds nine bytes with the terminating zero; the header below names only the first
    // eight.
    char samples[] = "\x01\x02\x03\x04\x05\x06\x07\x08";
    WAVEHDR header{};
    header.lpData = samples;
    header.dwBufferLength = 8;
    // A header that was not prepared is refused and not queued. The refusal still shows in the
    // call record as write=34, the value of WAVERR_UNPREPARED.
    EXPECT_EQ(WAVERR_UNPREPARED, waveOutWrite(h, &header, sizeof header));
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(h, &header, sizeof header));
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutWrite(h, &header, sizeof header));
    EXPECT_TRUE(header.dwFlags & WHDR_INQUEUE);
    // While it plays, the header stays and the device stays open.
    EXPECT_EQ(WAVERR_STILLPLAYING, waveOutUnprepareHeader(h, &header, sizeof header));
    EXPECT_EQ(WAVERR_STILLPLAYING, waveOutClose(h));
    EXPECT_EQ((std::vector<UINT>{MM_WOM_OPEN}), messages());

    // The recording device ends a block only when told to, so the checks above see it as still
    // playing however slowly the test runs.
    platform::FinishRecordedPlayback();
    EXPECT_EQ((std::vector<UINT>{MM_WOM_OPEN, MM_WOM_DONE}), messages());
    // Compared as a whole and not bit by bit, so this also shows that WHDR_INQUEUE is cleared.
    EXPECT_EQ(WHDR_DONE | WHDR_PREPARED, header.dwFlags);
    EXPECT_EQ(reinterpret_cast<WPARAM>(h), window->notes[1].device);
    EXPECT_EQ(reinterpret_cast<LPARAM>(&header), window->notes[1].header);
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutUnprepareHeader(h, &header, sizeof header));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(h));
    EXPECT_EQ((std::vector<UINT>{MM_WOM_OPEN, MM_WOM_DONE, MM_WOM_CLOSE}), messages());
    EXPECT_EQ(reinterpret_cast<WPARAM>(h), window->notes[2].device);

    // Read after the close: the recording stays available when the device is gone.
    const platform::WaveRecording& r = platform::RecordedWaveOutput();
    ASSERT_EQ(1u, r.blocks.size());
    EXPECT_EQ(std::string(samples, 8), r.blocks[0].samples);
    EXPECT_EQ(2, r.blocks[0].format.wf.nChannels);
    EXPECT_EQ(22050u, r.blocks[0].format.wf.nSamplesPerSec);
    EXPECT_EQ(16, r.blocks[0].format.wBitsPerSample);
    // A call that succeeds is recorded by name alone, a failed one with its result code; 33 is
    // WAVERR_STILLPLAYING.
    EXPECT_EQ((std::vector<std::string>{"open", "write=34", "prepare", "write", "unprepare=33",
                                        "close=33", "unprepare", "close"}),
              r.calls);
    // A closed device is gone: a second close names no device.
    EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutClose(h));
}

// The device reaches its window through the hooks the window layer installs:
// another post hook takes the notifications in its place, a null member keeps
// what is installed, and the window layer's hooks put back reach the window.
TEST_F(Wave, NotificationsGoThroughTheWindowHooks) {
    const platform::WindowHooks installed = platform::CurrentWindowHooks();
    hookedPosts.clear();
    platform::SetWindowHooks({recordPost, nullptr});
    EXPECT_EQ(installed.ensureApplication, platform::CurrentWindowHooks().ensureApplication);
    HWAVEOUT h = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, open(&h, pcm(1, 8000, 8)));
    // The hooks change while the device is open. The open notification has already gone to
    // recordPost and the close goes to the window, so the hook is looked up at each post and not
    // kept from the open.
    platform::SetWindowHooks(installed);
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(h));
    EXPECT_EQ((std::vector<UINT>{MM_WOM_OPEN}), hookedPosts);
    EXPECT_EQ((std::vector<UINT>{MM_WOM_CLOSE}), messages());
}

TEST_F(Wave, AResetCutsOffEveryQueuedBlockWithOneDoneEach) {
    HWAVEOUT h = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, open(&h, pcm(1, 8000, 8)));
    char a[] = "ab";
    char b[] = "cd";
    // The flags start at 0, meaning neither prepared nor queued.
    WAVEHDR ha{a, 2, 0, 0, 0, 0, nullptr, 0};
    WAVEHDR hb{b, 2, 0, 0, 0, 0, nullptr, 0};
    for (WAVEHDR* x : {&ha, &hb}) {
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(h, x, sizeof *x));
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutWrite(h, x, sizeof *x));
    }
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutReset(h));
    EXPECT_EQ((std::vector<UINT>{MM_WOM_OPEN, MM_WOM_DONE, MM_WOM_DONE}), messages());
    // The blocks come back in the order in which they were written.
    EXPECT_EQ(reinterpret_cast<LPARAM>(&ha), window->notes[1].header);
    EXPECT_EQ(reinterpret_cast<LPARAM>(&hb), window->notes[2].header);
    // Nothing is left to finish: no second notification.
    platform::FinishRecordedPlayback();
    EXPECT_EQ(3u, messages().size());
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(h));
}

TEST_F(Wave, RefusedFormatsAndFailuresLeaveNoDevice) {
    struct Case {
        const char* what;
        PCMWAVEFORMAT format;
        MMRESULT result;
    };
    PCMWAVEFORMAT notPcm = pcm(1, 8000, 8);
    notPcm.wf.wFormatTag = 2;
    PCMWAVEFORMAT badRate = pcm(1, 8000, 16);
    // One 16-bit channel at 8000 Hz needs 16000 bytes a second, so 8000 contradicts the other
    // fields.
    badRate.wf.nAvgBytesPerSec = 8000;
    const Case cases[] = {
        {"no channels", pcm(0, 8000, 8), WAVERR_BADFORMAT},
        {"nine channels", pcm(9, 8000, 8), WAVERR_BADFORMAT},
        {"no rate", pcm(1, 0, 8), WAVERR_BADFORMAT},
        {"24 bits", pcm(1, 8000, 24), WAVERR_BADFORMAT},
        {"not PCM", notPcm, WAVERR_BADFORMAT},
        {"byte rate that disagrees", badRate, WAVERR_BADFORMAT},
        {"eight channels", pcm(8, 192000, 16), MMSYSERR_NOERROR},
    };
    for (const Case& c : cases) {
        // The handle starts as a non-null value, so the check below passes for a refused format
        // only if waveOutOpen itself sets it to null.
        HWAVEOUT h = reinterpret_cast<HWAVEOUT>(1);
        EXPECT_EQ(c.result, open(&h, c.format)) << c.what;
        EXPECT_EQ(c.result == MMSYSERR_NOERROR, h != nullptr) << c.what;
        if (h)
            waveOutClose(h);
    }
    HWAVEOUT h = reinterpret_cast<HWAVEOUT>(1);
    PCMWAVEFORMAT f = pcm(1, 8000, 8);
    // A device number that does not exist is refused even though the format is good, and the
    // handle is nulled here too.
    EXPECT_EQ(MMSYSERR_BADDEVICEID, waveOutOpen(&h, 3, &f.wf, 0, 0, CALLBACK_NULL));
    EXPECT_FALSE(h);
    platform::FailRecordingWaveOpen(MMSYSERR_ALLOCATED);
    EXPECT_EQ(MMSYSERR_ALLOCATED, open(&h, f));
    EXPECT_FALSE(h);
    // Failure is switched off before the open below, which has to succeed.
    platform::FailRecordingWaveOpen(MMSYSERR_NOERROR);

    // A failed write leaves the header out of the queue, so it can be
    // unprepared and the device closed at once.
    ASSERT_EQ(MMSYSERR_NOERROR, open(&h, f));
    platform::FailRecordingWaveWrite(MMSYSERR_NOMEM);
    char s[] = "x";
    WAVEHDR header{s, 1, 0, 0, 0, 0, nullptr, 0};
    waveOutPrepareHeader(h, &header, sizeof header);
    EXPECT_EQ(MMSYSERR_NOMEM, waveOutWrite(h, &header, sizeof header));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutUnprepareHeader(h, &header, sizeof header));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(h));
    // The eight-channel device of the table, then this one.
    EXPECT_EQ((std::vector<UINT>{MM_WOM_OPEN, MM_WOM_CLOSE, MM_WOM_OPEN, MM_WOM_CLOSE}),
              messages());
    EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutReset(nullptr));
    EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutPrepareHeader(nullptr, &header, sizeof header));
}

TEST_F(Wave, HandlesAreNeverGivenOutTwice) {
    PCMWAVEFORMAT f = pcm(1, 8000, 8);
    std::vector<HWAVEOUT> seen;
    for (int i = 0; i < 3; ++i) {
        HWAVEOUT h = nullptr;
        ASSERT_EQ(MMSYSERR_NOERROR, open(&h, f));
        for (HWAVEOUT old : seen)
            EXPECT_NE(old, h);
        // Each handle is closed before the next open, when a freed one could most easily be handed
        // out again. A stale handle must not come to name a later device.
        seen.push_back(h);
        waveOutClose(h);
    }
}

// The system's output: a machine with a sound device plays a short block, one
// without fails the open as a missing device does. Neither may hang.
TEST(WaveSystemOutput, TheDefaultDeviceOpensOrIsReportedMissing) {
    platform::EnsureGuiApplication();
    platform::UseRecordingWaveDevice(false);
    auto start = std::chrono::steady_clock::now();
    PCMWAVEFORMAT f = pcm(1, 8000, 16);
    HWAVEOUT h = nullptr;
    MMRESULT r = waveOutOpen(&h, WAVE_MAPPER, &f.wf, 0, 0, CALLBACK_NULL);
    if (r == MMSYSERR_NOERROR) {
        ASSERT_TRUE(h);
        // 1600 bytes of 16-bit mono at 8000 Hz are 800 samples, a tenth of a second of silence.
        std::string silence(1600, '\0');
        WAVEHDR header{silence.data(), static_cast<DWORD>(silence.size()), 0, 0, 0, 0, nullptr, 0};
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(h, &header, sizeof header));
        MMRESULT w = waveOutWrite(h, &header, sizeof header);
        EXPECT_TRUE(w == MMSYSERR_NOERROR || w == MMSYSERR_ERROR) << w;
        platform::ProcessPendingMessages();
        // The reset ends the block whether or not it has finished playing; without it, unprepare
        // and close could answer WAVERR_STILLPLAYING.
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutReset(h));
        // The done flag is required only if the write was accepted, since a refused block was
        // never queued.
        EXPECT_TRUE(header.dwFlags & WHDR_DONE || w != MMSYSERR_NOERROR);
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutUnprepareHeader(h, &header, sizeof header));
        EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(h));
    } else {
        EXPECT_TRUE(r == MMSYSERR_BADDEVICEID || r == WAVERR_BADFORMAT) << r;
        EXPECT_FALSE(h);
    }
    EXPECT_EQ(0, platform::OpenWaveDevices());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

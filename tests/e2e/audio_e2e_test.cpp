// Sound documents over HTTP: sox's files from nginx played in the whole
// browser through the recording wave device, the frame releasing each sound
// when its device reports the end; and faulty replies from the scripted server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "browser.h"
#include "fixtures.h"
#include "library/htaccess.h"
#include "library/htinit.h"
#include "library/htupcall.h"
#include "library/winutils.h"
#include "platform/testing/mmsystem.h"
#include "platform/testing/windows.h"
#include "servers.h"
#include "view/au.h"

namespace {

// A file that can't be opened gives an empty string, the same as an empty file, so callers test
// for emptiness.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A sound written by sox and the raw samples sox decodes it into.
struct SoxSound {
    // The encoded file as nginx serves it.
    std::string file;
    // What the recorded block must equal, byte for byte: headerless PCM in the layout the test
    // asked sox for.
    std::string samples;
};

// Runs sox twice, once to synthesize 0.3 s of a 330 Hz tone into the named file and once to decode
// that file to raw samples. Dithering is off (-D) in both runs, so no random noise enters the
// samples being compared. If either command fails both strings come back empty, which the tests
// check before going on.
SoxSound soxSound(const TempDir& dir, const std::string& name, const std::string& make,
                  const std::string& decode) {
    std::string path = dir.path() + "/" + name;
    std::string a = "sox -D -n " + make + " " + path + " synth 0.3 sine 330 gain -6 2>/dev/null";
    std::string b = "sox -D " + path + " -t raw " + decode + " " + path + ".raw 2>/dev/null";
    if (std::system(a.c_str()) != 0 || std::system(b.c_str()) != 0)
        return {};
    return {readFile(path), readFile(path + ".raw")};
}

// The recording device for the life of the object.
struct RecordingDevice {
    RecordingDevice() { platform::UseRecordingWaveDevice(true); }
    ~RecordingDevice() { platform::UseRecordingWaveDevice(false); }
};

// Big-endian bytes, high byte first, as both sound headers need: be32(8000) gives 00 00 1F 40.
std::string be32(DWORD v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

} // namespace

TEST(AudioBrowser, AuAndAiffFromNginxPlayAndTheFrameFreesThemWhenDone) {
    TempDir sounds;
    SoxSound au =
        soxSound(sounds, "tone.au", "-r 8000 -c 1 -e u-law", "-e signed-integer -b 16 -L");
    SoxSound aif = soxSound(sounds, "tone.aiff", "-r 11025 -c 2 -e signed-integer -b 16",
                            "-e signed-integer -b 16 -L");
    ASSERT_FALSE(au.samples.empty() || aif.samples.empty()) << "sox makes the sounds";
    NginxServer nginx;
    nginx.put("tone.au", au.file);
    nginx.put("tone.aiff", aif.file);
    ASSERT_TRUE(nginx.start()) << nginx.errorLog();

    // Declared before the browser, so it is destroyed after it and the shut-down still meets the
    // recording device.
    RecordingDevice device;
    CapturedOutput out;
    Browser b;
    ASSERT_TRUE(b.start());
    // Bound once by reference: the later checks see blocks and calls added after this point.
    const auto& rec = platform::RecordedWaveOutput();
    std::string address = nginx.url("/tone.au");
    // The address is captured by reference, so assigning a new one below makes the same handler
    // open the second sound.
    b.onDialog = [&](const platform::ModalRequest& r) { return AnswerOpenURL(r, address); };
    b.command(ID_FILE_OPENURL);
    // Checked before any messages are processed: the samples have reached the device by the time
    // the command returns.
    ASSERT_EQ(1u, rec.blocks.size());
    EXPECT_EQ(au.samples, rec.blocks[0].samples);
    EXPECT_EQ(8000u, rec.blocks[0].format.wf.nSamplesPerSec);
    EXPECT_EQ(1, rec.blocks[0].format.wf.nChannels);
    EXPECT_EQ(16, rec.blocks[0].format.wBitsPerSample);
    // Kept only to compare with the handle of the second sound.
    HWAVEOUT first = hwo;
    ASSERT_TRUE(first);

    // The second sound cuts the first off; the first's done notification,
    // handled by the frame meanwhile, leaves the second playing.
    address = nginx.url("/tone.aiff");
    b.command(ID_FILE_OPENURL);
    platform::ProcessPendingMessages();
    ASSERT_EQ(2u, rec.blocks.size());
    EXPECT_EQ(aif.samples, rec.blocks[1].samples);
    EXPECT_EQ(11025u, rec.blocks[1].format.wf.nSamplesPerSec);
    EXPECT_EQ(2, rec.blocks[1].format.wf.nChannels);
    EXPECT_TRUE(hwo);
    EXPECT_NE(first, hwo);
    EXPECT_TRUE(hSnd);
    EXPECT_EQ(0, bSoundDeviceReset);
    EXPECT_EQ(1, platform::OpenWaveDevices());

    // Reporting the end is not enough by itself; the frame frees the sound when the pending
    // messages are processed.
    platform::FinishRecordedPlayback();
    platform::ProcessPendingMessages();
    EXPECT_FALSE(hwo);
    EXPECT_FALSE(hSnd);
    EXPECT_EQ(0, platform::OpenWaveDevices());
    // The first sound is still playing when it is replaced, so it is reset before being unprepared
    // and closed, all ahead of the second open. The second runs to its end and needs no reset.
    EXPECT_EQ((std::vector<std::string>{"open", "prepare", "write", "reset", "unprepare", "close",
                                        "open", "prepare", "write", "unprepare", "close"}),
              rec.calls);
    std::string trace = out.all();
    std::size_t dones = 0;
    for (std::size_t at = trace.find("MM_WOM_DONE\r\n"); at != std::string::npos;
         at = trace.find("MM_WOM_DONE\r\n", at + 1))
        ++dones;
    // One from the reset of the first sound, one from the second reaching its end.
    EXPECT_EQ(2u, dones);
    EXPECT_NE(std::string::npos, trace.find("MM_WOM_OPEN\r\n"));
    EXPECT_NE(std::string::npos, trace.find("MM_WOM_CLOSE\r\n"));
    EXPECT_TRUE(b.messages().empty());
}

TEST(AudioBrowser, ShutDownClosesASoundStillPlaying) {
    TempDir sounds;
    SoxSound au =
        soxSound(sounds, "tone.au", "-r 8000 -c 1 -e u-law", "-e signed-integer -b 16 -L");
    ASSERT_FALSE(au.samples.empty());
    NginxServer nginx;
    nginx.put("tone.au", au.file);
    ASSERT_TRUE(nginx.start()) << nginx.errorLog();
    RecordingDevice device;
    {
        // The inner block ends the browser while the sound plays: playback is never finished here,
        // so only the shut-down can clear the handles.
        Browser b;
        ASSERT_TRUE(b.start());
        b.onDialog = [&](const platform::ModalRequest& r) {
            return AnswerOpenURL(r, nginx.url("/tone.au"));
        };
        b.command(ID_FILE_OPENURL);
        ASSERT_TRUE(hwo);
    }
    EXPECT_FALSE(hwo);
    EXPECT_FALSE(hSnd);
    EXPECT_EQ(0, platform::OpenWaveDevices());
}

// Replies no good server sends, through the HTTP client into the stream.
TEST(AudioReplies, FaultyRepliesFromTheScriptedServer) {
    ScopedHome home;
    AnsweredModals modals;
    RecordingDevice device;
    // No browser window takes part; the sound stream is the one hook set, the rest stay zero.
    HTUpcalls hooks{};
    hooks.audioStream = AUStream;
    HTSetUpcalls(hooks);

    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: audio/basic\r\n\r\n";
    const std::string aiffHead = "HTTP/1.0 200 OK\r\nContent-Type: audio/x-aiff\r\n\r\n";
    // 8-bit signed, 8000 Hz, one channel, 8 bytes declared.
    const std::string sun = ".snd" + be32(24) + be32(8) + be32(2) + be32(8000) + be32(1);
    // The lengths are passed explicitly because the strings hold zero bytes, which would otherwise
    // end them early. 8 + 10 bytes make up the declared 18.
    const std::string comm = "COMM" + be32(18) + std::string("\0\1\0\0\0\0\0\x08", 8) +
                             std::string("\x40\x0B\xFA\0\0\0\0\0\0\0", 10);
    // The declared 12 bytes are two zero words and the four samples.
    const std::string ssnd = "SSND" + be32(12) + be32(0) + be32(0) + "abcd";
    struct Case {
        const char* path;
        ScriptedReply reply;
        std::string played; // empty: nothing plays
    };
    // The played bytes are the sent ones with the top bit flipped, signed to unsigned: 'a' is 0x61
    // and plays as 0xE1. The first case cuts the reply inside the magic, inside a header word
    // (byte 13 of 24) and inside the samples. Two cases send more than the 8 declared bytes: with
    // a further piece after the excess nothing plays, but when the excess is the last piece the
    // declared 8 do.
    const Case cases[] = {
        {"/split.au",
         {{head + ".s", "nd" + sun.substr(4, 9), sun.substr(13) + "abc", "defgh"}, 30},
         std::string("\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8", 8)},
        {"/cut-in-header.au", {{head + sun.substr(0, 14)}, 0}, ""},
        {"/too-long.au", {{head + sun + "abcdefgh", "xx", "yy"}, 40}, ""},
        {"/too-long-last.au",
         {{head + sun + "abcdefgh", "xx"}, 40},
         std::string("\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8", 8)},
        {"/ssnd-first.aiff", {{aiffHead + "FORM" + be32(64) + "AIFF" + ssnd + comm}, 0}, ""},
        {"/no-body.au", {{head}, 0}, ""},
    };
    ScriptedServer server;
    for (const Case& c : cases)
        server.reply(c.path, c.reply);
    ASSERT_TRUE(server.start());
    for (const Case& c : cases) {
        // Blocks pile up over the cases, so each is judged by the change in the count.
        std::size_t before = platform::RecordedWaveOutput().blocks.size();
        HTLoadAbsolute(server.url(c.path).c_str(), 0, nullptr);
        const auto& blocks = platform::RecordedWaveOutput().blocks;
        if (c.played.empty()) {
            EXPECT_EQ(before, blocks.size()) << c.path;
        } else {
            ASSERT_EQ(before + 1, blocks.size()) << c.path;
            EXPECT_EQ(c.played, blocks.back().samples) << c.path;
        }
    }

    // A sound that never ends, whatever length its reply declares: its
    // samples stop at the cap, and so does the reading of the reply; the
    // load has not failed.
    ScriptedServer endless;
    // Both declared lengths lie far above the 64 MiB cap: 2147483647 bytes in the header, and
    // 3000000000 in the reply, which does not even fit a signed 32-bit number.
    const std::string big = ".snd" + be32(24) + be32(0x7FFFFFFF) + be32(2) + be32(8000) + be32(1);
    endless.reply("/endless.au",
                  {{"HTTP/1.0 200 OK\r\nContent-Type: audio/basic\r\nContent-Length: "
                    "3000000000\r\n\r\n" +
                    big}});
    // 16384 of these 4096-byte pieces make up the cap.
    endless.endless("/endless.au", std::string(4096, 'a'));
    ASSERT_TRUE(endless.start());
    // Returning at all shows that reading stopped, since the body has no end.
    EXPECT_EQ(1, HTLoadAbsolute(endless.url("/endless.au").c_str(), 0, nullptr));
    ASSERT_FALSE(platform::RecordedWaveOutput().blocks.empty());
    EXPECT_EQ(64u * 1024 * 1024, platform::RecordedWaveOutput().blocks.back().samples.size());
    // Covers all the replies above: neither the faulty ones nor the endless one raised a box.
    EXPECT_TRUE(modals.asked().empty());
    // Without a browser no frame releases the last sound, so the test does it before counting open
    // devices.
    AuCleanup();
    EXPECT_EQ(0, platform::OpenWaveDevices());
    libhtxMemoryCleanup();
}

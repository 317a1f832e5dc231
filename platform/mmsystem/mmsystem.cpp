#include "platform/mmsystem/mmsystem.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QSignalBlocker>

#include <deque>
#include <map>
#include <memory>

#include "platform/kernel/windowhooks.h"
#include "platform/testing/mmsystem.h"

namespace {

struct Device;

// Where a device's samples go: the system's audio output or the recorder.
class Output {
  public:
    virtual ~Output() = default;
    // Starts playing (or queues) the header's samples; the header is already
    // at the back of the device's queue.
    virtual MMRESULT play(WAVEHDR* header) = 0;
    // Silences the output but leaves the device's queue alone; waveOutReset hands the headers back
    // itself.
    virtual void stop() = 0;
};

// One open device. Its output keeps a reference to it, so a Device must stay at one address; the
// table holds it by pointer for that reason.
struct Device {
    HWAVEOUT handle = nullptr;
    HWND window = nullptr;
    bool notify = false;
    WAVEFORMAT format{};
    WORD bits = 0;
    bool recording = false;
    // Oldest first. The headers belong to the caller and must stay alive until they are marked
    // done.
    std::deque<WAVEHDR*> queue;
    // Declared last, so it is destroyed first, while the members it refers to still exist.
    std::unique_ptr<Output> output;
};

std::map<HWAVEOUT, std::unique_ptr<Device>>& devices() {
    static std::map<HWAVEOUT, std::unique_ptr<Device>> table;
    return table;
}

// Handles count up and are never given out twice.
std::uintptr_t lastHandle = 0x5A00;

struct Recorder {
    bool on = false;
    // A code other than MMSYSERR_NOERROR here or in failWrite makes the matching recorded call
    // fail with it.
    MMRESULT failOpen = MMSYSERR_NOERROR;
    MMRESULT failWrite = MMSYSERR_NOERROR;
    platform::WaveRecording recording;
};

Recorder& recorder() {
    static Recorder r;
    return r;
}

// Passes the result through, so callers can log and return in one step. A success is logged as
// "write", a failure as "write=" and the code.
MMRESULT logged(const char* call, MMRESULT result) {
    Recorder& r = recorder();
    if (r.on) {
        std::string line = call;
        if (result != MMSYSERR_NOERROR)
            line += "=" + std::to_string(result);
        r.recording.calls.push_back(line);
    }
    return result;
}

Device* deviceOf(HWAVEOUT h) {
    auto it = devices().find(h);
    return it == devices().end() ? nullptr : it->second.get();
}

void post(const Device& d, UINT message, std::intptr_t lParam) {
    if (d.notify)
        platform::CurrentWindowHooks().postMessage(
            d.window, message, reinterpret_cast<std::uintptr_t>(d.handle), lParam);
}

// The oldest queued header has played (or was cut off).
void finishFront(Device& d) {
    WAVEHDR* h = d.queue.front();
    d.queue.pop_front();
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    post(d, MM_WOM_DONE, reinterpret_cast<std::intptr_t>(h));
}

class RecordingOutput : public Output {
  public:
    explicit RecordingOutput(Device& d) : device_(d) {}
    MMRESULT play(WAVEHDR* header) override {
        Recorder& r = recorder();
        if (r.failWrite != MMSYSERR_NOERROR)
            return r.failWrite;
        PCMWAVEFORMAT format{device_.format, device_.bits};
        // The samples are copied, so the record outlives the caller's buffer. The header stays
        // queued until FinishRecordedPlayback or a reset.
        r.recording.blocks.push_back(
            {device_.handle, format, std::string(header->lpData, header->dwBufferLength)});
        return MMSYSERR_NOERROR;
    }
    void stop() override {}

  private:
    Device& device_;
};

// Plays each header's samples in turn through a sink pulling from a buffer;
// the sink going idle at the end of a buffer finishes its header.
class QtOutput : public Output {
  public:
    QtOutput(Device& d, const QAudioDevice& device, const QAudioFormat& format)
        : device_(d), sink_(std::make_unique<QAudioSink>(device, format)) {
        QObject::connect(sink_.get(), &QAudioSink::stateChanged, sink_.get(),
                         [this](QAudio::State s) {
                             // Idle counts as the end of a buffer only while one is playing.
                             if (s == QAudio::IdleState && playing_)
                                 finished();
                         });
    }
    // Members are destroyed in reverse order, the buffer before the sink, so the sink must be
    // stopped first or it could pull from a dead buffer.
    ~QtOutput() override { stop(); }
    MMRESULT play(WAVEHDR* header) override {
        // pending_ holds a copy for each header waiting to start, in the same order as the
        // device's queue.
        pending_.emplace_back(header->lpData, static_cast<qsizetype>(header->dwBufferLength));
        if (!playing_)
            startNext();
        if (sink_->error() != QAudio::OpenError)
            return MMSYSERR_NOERROR;
        stop();
        return MMSYSERR_ERROR;
    }
    void stop() override {
        // The sink's state changes are kept from the handler while it stops, so finished() cannot
        // run and start the next buffer.
        QSignalBlocker quiet(sink_.get());
        sink_->stop();
        buffer_.close();
        pending_.clear();
        playing_ = false;
    }

  private:
    void startNext() {
        if (pending_.empty())
            return;
        // QBuffer takes new data only while closed.
        buffer_.close();
        buffer_.setData(pending_.front());
        pending_.pop_front();
        buffer_.open(QIODevice::ReadOnly);
        // Set before start(), so an idle signal from then on counts as the end of this buffer.
        playing_ = true;
        sink_->start(&buffer_);
    }
    void finished() {
        playing_ = false;
        // The front header is the one whose buffer just ended, because both queues advance
        // together. With nothing pending, playing_ stays false and the next play() starts at once.
        if (!device_.queue.empty())
            finishFront(device_);
        startNext();
    }
    Device& device_;
    std::unique_ptr<QAudioSink> sink_;
    QBuffer buffer_;
    std::deque<QByteArray> pending_;
    bool playing_ = false;
};

bool validFormat(const WAVEFORMAT& f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM || f.nChannels < 1 || f.nChannels > 8 ||
        f.nSamplesPerSec == 0)
        return false;
    // Block alignment carries the sample size: one byte per channel means 8 bits, two mean 16.
    if (f.nBlockAlign != f.nChannels && f.nBlockAlign != 2 * f.nChannels)
        return false;
    // Multiplied in 64 bits so that a high rate cannot wrap. 44100 Hz stereo at 16 bits gives
    // 44100 * 4 = 176400 bytes a second.
    return static_cast<unsigned long long>(f.nSamplesPerSec) * f.nBlockAlign == f.nAvgBytesPerSec;
}

MMRESULT openSystemOutput(Device& d) {
    // Without an application object there is no audio output to reach.
    platform::CurrentWindowHooks().ensureApplication();
    if (!QCoreApplication::instance())
        return MMSYSERR_BADDEVICEID;
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return MMSYSERR_BADDEVICEID;
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(d.format.nSamplesPerSec));
    format.setChannelCount(d.format.nChannels);
    format.setSampleFormat(d.bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return WAVERR_BADFORMAT;
    d.output = std::make_unique<QtOutput>(d, device, format);
    return MMSYSERR_NOERROR;
}

MMRESULT openDevice(LPHWAVEOUT phwo, UINT id, const WAVEFORMAT* format, std::uintptr_t callback,
                    DWORD flags) {
    if (!phwo || !format)
        return MMSYSERR_INVALPARAM;
    *phwo = nullptr;
    // WAVE_MAPPER and 0 both lead to the default output.
    if (id != WAVE_MAPPER && id != 0)
        return MMSYSERR_BADDEVICEID;
    if (!validFormat(*format))
        return WAVERR_BADFORMAT;
    auto d = std::make_unique<Device>();
    d->format = *format;
    // Stereo with a block of 4 bytes gives 8 * 4 / 2 = 16 bits.
    d->bits = static_cast<WORD>(8 * format->nBlockAlign / format->nChannels);
    d->notify = (flags & CALLBACK_WINDOW) != 0;
    d->window = reinterpret_cast<HWND>(callback);
    Recorder& r = recorder();
    if (r.on) {
        if (r.failOpen != MMSYSERR_NOERROR)
            return r.failOpen;
        d->recording = true;
        d->output = std::make_unique<RecordingOutput>(*d);
    } else if (MMRESULT e = openSystemOutput(*d); e != MMSYSERR_NOERROR) {
        return e;
    }
    // A handle is assigned only once the output has opened, so a failed open uses up no number and
    // leaves the caller's handle null.
    d->handle = reinterpret_cast<HWAVEOUT>(++lastHandle);
    *phwo = d->handle;
    // Taken before the pointer moves into the table; the move leaves the Device where it is, so
    // this reference and the output's stay valid.
    Device& opened = *d;
    devices()[opened.handle] = std::move(d);
    post(opened, MM_WOM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

} // namespace

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, const WAVEFORMAT* format,
                     std::uintptr_t callback, std::uintptr_t instance, DWORD flags) {
    (void)instance;
    return logged("open", openDevice(phwo, uDeviceID, format, callback, flags));
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR header, UINT size) {
    if (!deviceOf(hwo))
        return logged("prepare", MMSYSERR_INVALHANDLE);
    // A null data pointer is accepted only with a length of zero.
    if (!header || size < sizeof(WAVEHDR) || (!header->lpData && header->dwBufferLength))
        return logged("prepare", MMSYSERR_INVALPARAM);
    header->dwFlags |= WHDR_PREPARED;
    return logged("prepare", MMSYSERR_NOERROR);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR header, UINT size) {
    if (!deviceOf(hwo))
        return logged("unprepare", MMSYSERR_INVALHANDLE);
    if (!header || size < sizeof(WAVEHDR))
        return logged("unprepare", MMSYSERR_INVALPARAM);
    // A queued header is still in the device's hands, so it cannot be unprepared until it is done.
    if (header->dwFlags & WHDR_INQUEUE)
        return logged("unprepare", WAVERR_STILLPLAYING);
    header->dwFlags &= ~WHDR_PREPARED;
    return logged("unprepare", MMSYSERR_NOERROR);
}

MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR header, UINT size) {
    Device* d = deviceOf(hwo);
    if (!d)
        return logged("write", MMSYSERR_INVALHANDLE);
    if (!header || size < sizeof(WAVEHDR) || (header->dwFlags & WHDR_INQUEUE))
        return logged("write", MMSYSERR_INVALPARAM);
    if (!(header->dwFlags & WHDR_PREPARED))
        return logged("write", WAVERR_UNPREPARED);
    // Flagged and queued before play(), which expects the header at the back. If play() refuses
    // it, both steps are undone and no done message is posted; the header stays prepared.
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    d->queue.push_back(header);
    MMRESULT result = d->output->play(header);
    if (result != MMSYSERR_NOERROR) {
        d->queue.pop_back();
        header->dwFlags &= ~WHDR_INQUEUE;
    }
    return logged("write", result);
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
    Device* d = deviceOf(hwo);
    if (!d)
        return logged("reset", MMSYSERR_INVALHANDLE);
    // The output stops before the headers go back, so none of their samples is still playing when
    // the window hears of them, oldest first.
    d->output->stop();
    while (!d->queue.empty())
        finishFront(*d);
    return logged("reset", MMSYSERR_NOERROR);
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
    Device* d = deviceOf(hwo);
    if (!d)
        return logged("close", MMSYSERR_INVALHANDLE);
    if (!d->queue.empty())
        return logged("close", WAVERR_STILLPLAYING);
    d->output.reset();
    // Posted before the erase, which destroys the device that holds the window and the handle.
    post(*d, MM_WOM_CLOSE, 0);
    devices().erase(hwo);
    return logged("close", MMSYSERR_NOERROR);
}

namespace platform {

void UseRecordingWaveDevice(bool on) {
    // A fresh Recorder also drops the earlier log and failure codes. Devices already open keep the
    // output they were opened with.
    recorder() = Recorder{};
    recorder().on = on;
}

void FailRecordingWaveOpen(MMRESULT code) {
    recorder().failOpen = code;
}

void FailRecordingWaveWrite(MMRESULT code) {
    recorder().failWrite = code;
}

const WaveRecording& RecordedWaveOutput() {
    // Refers to the live record, so later calls show up in it.
    return recorder().recording;
}

void FinishRecordedPlayback() {
    // Only recorded devices are drained here; real ones finish their headers as the sink goes
    // idle.
    for (auto& [handle, d] : devices())
        if (d->recording)
            while (!d->queue.empty())
                finishFront(*d);
}

int OpenWaveDevices() {
    return static_cast<int>(devices().size());
}

} // namespace platform

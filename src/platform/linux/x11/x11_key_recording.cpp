#include "platform/linux/x11/x11_key_recording.h"

#include "platform/linux/x11/x11_key_tap_xlib.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XI.h>
#include <X11/extensions/XI2proto.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XIproto.h>
#include <X11/extensions/record.h>

#include <cstring>

namespace velto {

struct X11KeyRecordingCallback {
    static void call(XPointer closure, XRecordInterceptData* data) {
        auto* recording = reinterpret_cast<X11KeyRecording*>(closure);
        if (data->category == XRecordFromClient || data->category == XRecordFromServer)
            recording->receive(data->category == XRecordFromServer, data->data, data->data_len * 4);
        XRecordFreeData(data);
    }
};

X11KeyRecording::~X11KeyRecording() {
    close();
}

bool X11KeyRecording::open(X11Display& control, int xiOpcode, int xiEventBase) {
    control_ = &control;
    xiOpcode_ = xiOpcode;
    xiEventBase_ = xiEventBase;
    data_ = std::make_unique<X11Display>();
    if (!data_->isConnected())
        return false;
    Display* display = control.get();
    // XInput 1 device events name the device they come from, and include the auto-repeats.
    XRecordRange* range = XRecordAllocRange();
    if (!range)
        return false;
    range->device_events.first = static_cast<unsigned char>(xiEventBase + XI_DeviceKeyPress);
    range->device_events.last = static_cast<unsigned char>(xiEventBase + XI_DeviceButtonRelease);
    XRecordClientSpec clients = XRecordAllClients;
    context_ = XRecordCreateContext(display, 0, &clients, 1, &range, 1);
    XFree(range);
    if (!context_ || !control.sync())
        return false;
    // The tap's own grabs that freeze the keyboard, and its no-ops, are recorded among the device events in
    // the order the server handles them: they tell which keys went into a frozen keyboard's queue, and when.
    // The connection is named by a window of its own.
    XRecordRange* requests = XRecordAllocRange();
    if (!requests)
        return false;
    requests->core_requests.first = requests->core_requests.last = X_NoOperation;
    requests->ext_requests.ext_major.first = requests->ext_requests.ext_major.last =
        static_cast<unsigned char>(xiOpcode);
    requests->ext_requests.ext_minor.first = requests->ext_requests.ext_minor.last = X_XIGrabDevice;
    XRecordClientSpec self = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent,
                                           InputOnly, CopyFromParent, 0, nullptr);
    XRecordRegisterClients(display, context_, 0, &self, 1, &requests, 1);
    XFree(requests);
    // The server refuses with an error, not an answer. Refused, a hold ends as before: the tap lets go first
    // and types after.
    recordsOwnRequests_ = control.sync();
    if (!XRecordEnableContextAsync(data_->get(), context_, &X11KeyRecordingCallback::call,
                                   reinterpret_cast<XPointer>(this))) {
        XRecordFreeContext(display, context_);
        context_ = 0;
        return false;
    }
    XFlush(data_->get());
    return true;
}

void X11KeyRecording::close() {
    if (!data_)
        return;
    if (context_) {
        Display* display = control_->get();
        XRecordDisableContext(display, context_);
        XRecordFreeContext(display, context_);
        XSync(display, False);
        context_ = 0;
    }
    // Closing the connection hands what is left of the recording to the callback, while the queue lives.
    data_.reset();
    events_.clear();
}

void X11KeyRecording::receive(bool fromServer, const unsigned char* bytes, std::size_t length) {
    if (!fromServer) {
        // Only the tap's own connection has its requests recorded.
        if (length >= sz_xReq && bytes[0] == X_NoOperation) {
            events_.push_back({RecordedEvent::Kind::marker});
            ++ownRequestsRecorded_;
        } else if (length >= sz_xXIGrabDeviceReq && bytes[0] == xiOpcode_ && bytes[1] == X_XIGrabDevice &&
                   bytes[offsetof(xXIGrabDeviceReq, grab_mode)] == XIGrabModeSync) {
            events_.push_back({RecordedEvent::Kind::keyboardFrozen});
            ++ownRequestsRecorded_;
        }
        return;
    }
    if (length < sizeof(xEvent))
        return;
    RecordedEvent recorded{};
    switch ((bytes[0] & 0x7f) - xiEventBase_) {
    case XI_DeviceKeyPress:
        recorded.kind = RecordedEvent::Kind::keyPress;
        break;
    case XI_DeviceKeyRelease:
        recorded.kind = RecordedEvent::Kind::keyRelease;
        break;
    case XI_DeviceButtonPress:
        recorded.kind = RecordedEvent::Kind::buttonPress;
        break;
    case XI_DeviceButtonRelease:
        recorded.kind = RecordedEvent::Kind::buttonRelease;
        break;
    default:
        return;
    }
    recorded.detail = bytes[1];
    std::uint32_t time = 0;
    std::memcpy(&time, bytes + 4, sizeof time);
    recorded.time = time;
    // deviceKeyButtonPointer ends with the device id, whose top bit says that more events follow.
    recorded.device = bytes[31] & 0x7f;
    events_.push_back(recorded);
}

void X11KeyRecording::take() {
    Display* display = data_->get();
    // The connection asks for no event, but some reach every client (a MappingNotify: a new pointer mapping,
    // a new keymap while it connects). While one waits in Xlib's queue, XPending, which is what
    // XRecordProcessReplies calls, answers from that queue and never reads the recording again.
    while (XEventsQueued(display, QueuedAlready) > 0) {
        XEvent unwanted;
        XNextEvent(display, &unwanted);
    }
    XRecordProcessReplies(display);
}

int X11KeyRecording::fd() const {
    return ConnectionNumber(data_->get());
}

bool X11KeyRecording::waitUntilReadable(std::chrono::steady_clock::time_point deadline) {
    return velto::waitUntilReadable(data_->get(), deadline);
}

bool X11KeyRecording::waitForOwnRequests(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        take();
        if (ownRequestsRecorded_ >= ownRequestsSent_)
            return true;
        if (!waitUntilReadable(deadline))
            return false;
    }
}

} // namespace velto

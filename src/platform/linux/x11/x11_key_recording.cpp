#include "platform/linux/x11/x11_key_recording.h"

#include "platform/linux/x11/x11_key_tap_xlib.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XI.h>
#include <X11/extensions/XI2proto.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XIproto.h>
#include <X11/extensions/record.h>
#include <X11/extensions/xtestproto.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace velto {
namespace {

struct XFreeRange {
    void operator()(XRecordRange* range) const { XFree(range); }
};
using RecordRange = std::unique_ptr<XRecordRange, XFreeRange>;

// Whether an XTest request's event type, a core one or an XInput 1 one, is of this kind.
bool isOfKind(unsigned type, int xiEventBase, RecordedEvent::Kind kind) {
    const auto xi = static_cast<unsigned>(xiEventBase);
    switch (kind) {
    case RecordedEvent::Kind::keyPress:
        return type == KeyPress || type == xi + XI_DeviceKeyPress;
    case RecordedEvent::Kind::keyRelease:
        return type == KeyRelease || type == xi + XI_DeviceKeyRelease;
    case RecordedEvent::Kind::buttonPress:
        return type == ButtonPress || type == xi + XI_DeviceButtonPress;
    case RecordedEvent::Kind::buttonRelease:
        return type == ButtonRelease || type == xi + XI_DeviceButtonRelease;
    default:
        return false;
    }
}

} // namespace

struct X11KeyRecordingCallback {
    static void call(XPointer closure, XRecordInterceptData* data) {
        auto* recording = reinterpret_cast<X11KeyRecording*>(closure);
        if (data->category == XRecordFromClient || data->category == XRecordFromServer)
            recording->receive(data->category == XRecordFromServer, data->id_base, data->data, data->data_len * 4);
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
    // XInput 1 device events name the device they come from, and include the auto-repeats. Every client's
    // XTest requests name the client that posts a synthetic event: the server makes the event as it handles
    // the request, so the event recorded next is that client's.
    int firstEvent = 0;
    int firstError = 0;
    XQueryExtension(display, "XTEST", &xtestOpcode_, &firstEvent, &firstError);
    const RecordRange range{XRecordAllocRange()};
    const RecordRange posting{XRecordAllocRange()};
    if (!range || !posting)
        return false;
    range->device_events.first = static_cast<unsigned char>(xiEventBase + XI_DeviceKeyPress);
    range->device_events.last = static_cast<unsigned char>(xiEventBase + XI_DeviceButtonRelease);
    for (XRecordRange* fakeInput : {range.get(), posting.get()}) {
        fakeInput->ext_requests.ext_major.first = fakeInput->ext_requests.ext_major.last =
            static_cast<unsigned char>(xtestOpcode_);
        fakeInput->ext_requests.ext_minor.first = fakeInput->ext_requests.ext_minor.last = X_XTestFakeInput;
    }
    XRecordClientSpec clients = XRecordAllClients;
    XRecordRange* all[] = {range.get()};
    context_ = XRecordCreateContext(display, 0, &clients, 1, all, 1);
    if (!context_ || !control.sync())
        return false;
    // The tap's own grabs that freeze the keyboard, and its no-ops, are recorded among the device events in
    // the order the server handles them: they tell which keys went into a frozen keyboard's queue, and when.
    // The connection is named by a window of its own. (A range of device events here would record each
    // twice.)
    const RecordRange requests{XRecordAllocRange()};
    if (!requests)
        return false;
    requests->core_requests.first = requests->core_requests.last = X_NoOperation;
    requests->ext_requests.ext_major.first = requests->ext_requests.ext_major.last =
        static_cast<unsigned char>(xiOpcode);
    requests->ext_requests.ext_minor.first = requests->ext_requests.ext_minor.last = X_XIGrabDevice;
    XRecordClientSpec self = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent,
                                           InputOnly, CopyFromParent, 0, nullptr);
    XRecordRange* own[] = {requests.get(), posting.get()};
    XRecordRegisterClients(display, context_, 0, &self, 1, own, 2);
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

void X11KeyRecording::receive(bool fromServer, unsigned long client, const unsigned char* bytes,
                              std::size_t length) {
    if (!fromServer) {
        if (length >= sz_xXTestFakeInputReq && bytes[0] == xtestOpcode_ && bytes[1] == X_XTestFakeInput) {
            posted_ = Posted{client, bytes[offsetof(xXTestFakeInputReq, type)] & 0x7fu,
                             bytes[offsetof(xXTestFakeInputReq, detail)]};
            return;
        }
        // Only the tap's own connection has its other requests recorded.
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
    // The first event after an XTest request is what it posted, where it is the event asked for (a release of a
    // key that is up posts nothing); the master device's copy follows it.
    if (const std::optional<Posted> posted = std::exchange(posted_, std::nullopt);
        posted && posted->detail == recorded.detail && isOfKind(posted->type, xiEventBase_, recorded.kind))
        recorded.poster = posted->client;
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

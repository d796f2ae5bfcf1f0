/*
 * Presents the system's DirectMusic ports as sockets of one MIDI device. Set-up takes or creates
 * the process-wide DirectMusic object, enumerates the ports and adds a socket for each one the
 * port filter chooses. Incoming events are read from a port's buffer by the socket's decoder,
 * which asks the device for their time; outgoing events leave through each socket's output, with a
 * worker calling processOutputs for those that are due. Sockets open and close with the help of
 * the device's input thread and output lock, so activation starts that thread first and
 * deactivation stops it last.
 */
#include "framework/devices/DirectMusicDevice.h"

#ifdef _WIN32

#include <cmath>
#include <cstring>

#include "framework/base/ModalSeam.h"
#include "framework/base/Text.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/ProgramLocation.h"

CM_REGISTER_CLASS(PDirectMusicDevice, PMidiInterface, 0);
CM_REGISTER_CLASS(PDirectMusicInSocket, PMidiInSocket, 0);
CM_REGISTER_CLASS(PDirectMusicOutSocket, PMidiOutSocket, 0);

namespace directmusic_device {

pdm::IDirectMusic* music = nullptr;  // counted
// The device that ran setUp last, not counted. Its destructor clears the pointer, and until the
// next setUp startOffset() answers 0.
PDirectMusicDevice* device = nullptr;
PDirectMusicDevice::Creator creator = nullptr;

// Passes on the GUID as it lies in memory, where the first three fields are in machine byte order
// and not in the order of the printed form.
void copyId(const GUID& from, FUID& to) { to.assignBytes(&from); }

}  // namespace directmusic_device

// ---- the process's DirectMusic ----

void PDirectMusicDevice::setDirectMusic(pdm::IDirectMusic* music) {
  // AddRef comes before Release so that setting the object already held is harmless: its count
  // goes 1, 2, 1 instead of reaching 0 and destroying it.
  if (music) music->AddRef();
  if (directmusic_device::music) directmusic_device::music->Release();
  directmusic_device::music = music;
}

// Adds no reference, so a caller that keeps the pointer beyond the device's life must call AddRef
// itself.
pdm::IDirectMusic* PDirectMusicDevice::getDirectMusic() { return directmusic_device::music; }

void PDirectMusicDevice::setDirectMusicCreator(Creator creator) {
  // Takes effect the next time an object has to be created; one already held stays in use.
  directmusic_device::creator = creator;
}

// Does nothing when an object is held, so repeated calls are cheap. Otherwise the reference that
// comes with the new object is kept as it is, without a further AddRef. A creator must return a
// pointer to the IDirectMusic interface itself, because the void pointer is cast without a query.
HRESULT PDirectMusicDevice::createDirectMusic() {
  if (directmusic_device::music) return S_OK;
  void* object = nullptr;
  HRESULT result = directmusic_device::creator
                       ? directmusic_device::creator(&object)
                       : CoCreateInstance(pdm::kClsidDirectMusic, nullptr, CLSCTX_INPROC_SERVER,
                                          pdm::kIidDirectMusic, &object);
  // Success without an object is turned into E_FAIL, so callers that test only FAILED never go on
  // with a null pointer.
  if (SUCCEEDED(result) && object) directmusic_device::music = static_cast<pdm::IDirectMusic*>(object);
  else if (SUCCEEDED(result)) result = E_FAIL;
  return result;
}

PDirectMusicDevice* PDirectMusicDevice::instance() { return directmusic_device::device; }

double PDirectMusicDevice::startOffset() {
  return directmusic_device::device ? directmusic_device::device->startOffset_ : 0.0;
}

// ---- the device ----

PDirectMusicDevice::PDirectMusicDevice() : PMidiInterface(kName, kName) {}

// The bool is only a tag that selects this constructor. The default one skips setUp, so such a
// device has no ports and activate() refuses it.
PDirectMusicDevice::PDirectMusicDevice(bool) : PMidiInterface(kName, kName) { setUp(); }

PDirectMusicDevice* PDirectMusicDevice::make() { return new PDirectMusicDevice(true); }

// Each early return leaves ready_ unset, which makes activate() fail later; the device object
// itself still exists, without sockets.
void PDirectMusicDevice::setUp() {
  directmusic_device::device = this;
  if (!directmusic_device::music) {
    const HRESULT made = createDirectMusic();
    if (made == E_NOINTERFACE) showAlert(translateText("DirectMusic is not installed!"));
    if (FAILED(made)) return;
  }
  pdm::IDirectMusic* music = directmusic_device::music;
  music->SetDirectSound(nullptr, nullptr);
  if (FAILED(music->Activate(TRUE))) return;
  ready_ = true;
  lookForSwitchFiles();
  enumeratePorts(PDirectMusicPortFilter::kKernelPass);
  // Emulated ports come second, so the sockets from the first pass are already in place when the
  // filter asks hasPortNamed about them.
  if (!filterEmulated_) enumeratePorts(PDirectMusicPortFilter::kEmulatedPass);
  GUID clockId{};
  // Having no master clock is allowed: masterClockSeconds() then falls back to the system's
  // milliseconds.
  if (FAILED(music->GetMasterClock(&clockId, &masterClock_))) masterClock_ = nullptr;
  readOption();
}

PDirectMusicDevice::~PDirectMusicDevice() {
  // Sockets are deactivated while both threads still exist, because closing an input socket calls
  // on the input thread. The clock and DirectMusic are released only after the threads have
  // stopped.
  closeSockets();
  worker_.stop();
  inputThread_.stop();
  if (masterClock_) masterClock_->Release();
  masterClock_ = nullptr;
  if (directmusic_device::device != this) return;  // a device made by name owns nothing
  directmusic_device::device = nullptr;
  if (directmusic_device::music) {
    directmusic_device::music->Activate(FALSE);
    setDirectMusic(nullptr);
  }
}

// Directions are seen from the device: a MIDI input port feeds the program, so its socket is one
// of the device's outputs, and the other way round. The kind is checked before each cast, as the
// lists hold plain PPort pointers.
void PDirectMusicDevice::closeSockets() {
  for (int32_t i = 0; i < countOutputs(); ++i)
    if (PPort* port = getOutput(i); port && port->isKindOf("PDirectMusicInSocket"))
      static_cast<PDirectMusicInSocket*>(port)->deactivate();
  for (int32_t i = 0; i < countInputs(); ++i)
    if (PPort* port = getInput(i); port && port->isKindOf("PDirectMusicOutSocket"))
      static_cast<PDirectMusicOutSocket*>(port)->deactivate();
}

void PDirectMusicDevice::lookForSwitchFiles() {
  // These defaults stand when the program folder cannot be found: the port filter works and
  // emulated ports are left out.
  ignorePortFilter_ = false, filterEmulated_ = true;
  FProgramLocation* location = FProgramLocation::instance();
  CmText folder;
  if (!location || !location->getProgramFolder(folder)) return;
  // Only the presence of the name counts, so an empty file or even a folder will do. The name is
  // appended directly, so the folder text must end with a separator.
  auto exists = [&folder](const char* name) {
    CmText path(folder.text());
    path.append(name);
    return GetFileAttributesA(path.text()) != INVALID_FILE_ATTRIBUTES;
  };
  // This switch wins over the other one: it lets in emulated ports as well, so the second name
  // need not be looked up.
  if (exists("ignoreportfilter")) {
    ignorePortFilter_ = true, filterEmulated_ = false;
    return;
  }
  if (exists("enableemulated")) filterEmulated_ = false;
}

void PDirectMusicDevice::readOption() {
  int32_t value = 0;
  // A missing entry counts as 0, and any other non-zero number is stored as 1.
  if (!FDefaultPool::global().getInt("Direct Music", "Use System Timestamp", value)) value = 0;
  if (UValue* option = getUseSystemTimestamp()) option->setValue(value != 0 ? 1 : 0);
}

void PDirectMusicDevice::enumeratePorts(PDirectMusicPortFilter::Pass pass) {
  pdm::IDirectMusic* music = directmusic_device::music;
  // The limit ends the loop even if the enumeration never reports its end.
  for (DWORD index = 0; music && index < 4096; ++index) {
    pdm::PortCaps caps{};
    caps.dwSize = sizeof(caps);
    // Compared with S_OK because the end is reported by S_FALSE, which FAILED would let through.
    if (music->EnumPort(index, &caps) != S_OK) break;
    addPort(caps, pass);
  }
}

// Static form with a void pointer, so that the port filter can call it back without knowing the
// device.
bool PDirectMusicDevice::hasPortNamed(void* self, bool output, const char* name) {
  auto* device = static_cast<PDirectMusicDevice*>(self);
  const char* kind = output ? "PDirectMusicOutSocket" : "PDirectMusicInSocket";
  const int32_t count = output ? device->countInputs() : device->countOutputs();
  for (int32_t i = 0; i < count; ++i) {
    PPort* port = output ? device->getInput(i) : device->getOutput(i);
    if (!port || !port->isKindOf(kind)) continue;
    const char* existing = port->getName().text();
    // Matches when the existing name is the beginning of the new one. With "USB" present, "USB
    // MIDI" is found; with "USB MIDI" present, "USB" is not. Empty names are skipped because a
    // comparison over zero characters would match everything.
    if (existing && *existing && std::strncmp(name, existing, std::strlen(existing)) == 0) return true;
  }
  return false;
}

// A choice that is neither input nor output adds no socket, so the port is passed over.
void PDirectMusicDevice::addPort(const pdm::PortCaps& caps, PDirectMusicPortFilter::Pass pass) {
  char name[256];
  PDirectMusicPortFilter::nameOf(caps, name);
  const PDirectMusicPortChoice choice =
      PDirectMusicPortFilter::choose(caps, name, pass, ignorePortFilter_, &hasPortNamed, this);
  if (choice.kind == PDirectMusicPortChoice::kInput)
    addOutput(new PDirectMusicInSocket(this, name, caps.guidPort), choice.registered);
  else if (choice.kind == PDirectMusicPortChoice::kOutput)
    addInput(new PDirectMusicOutSocket(this, name, caps.guidPort), choice.registered);
}

// Clock units are 100 ns, so 25,000,000 becomes 2.5 seconds.
double PDirectMusicDevice::masterClockSeconds() const {
  pdm::ReferenceTime now = 0;
  if (masterClock_ && SUCCEEDED(masterClock_->GetTime(&now))) return double(now) / 1e7;
  return double(directMusicSystemMilliseconds()) / 1000.0;
}

// Moves a port time onto the system time scale. If the system stood at 100 s when the master clock
// showed 40 s, startOffset_ is 60, and an event stamped 405,000,000 gets 40.5 + 60 = 100.5 s. With
// the system timestamp option the event's own stamp is ignored and the time of this call is used.
double PDirectMusicDevice::inputTime(pdm::ReferenceTime time) const {
  if (usesSystemTimestamp()) return double(directMusicSystemMilliseconds()) / 1000.0;
  return double(time) / 1e7 + startOffset_;
}

bool PDirectMusicDevice::activate() {
  if (!directmusic_device::music || !ready_ || directmusic_device::device != this) return false;
  // Must run before the base activation, since an input socket can open only through this thread.
  if (!inputThread_.start(getPriority())) return false;
  // An output opening during the base call reads this value through startOffset(), so it has to be
  // set beforehand.
  startOffset_ = double(directMusicSystemMilliseconds()) / 1000.0 - masterClockSeconds();
  bool result = PMidiInterface::activate();
  // Measured again because opening ports may take time, then handed to the outputs so that they
  // and inputTime() work with the same offset.
  startOffset_ = double(directMusicSystemMilliseconds()) / 1000.0 - masterClockSeconds();
  for (int32_t i = 0; i < countInputs(); ++i)
    if (PPort* port = getInput(i); port && port->isKindOf("PDirectMusicOutSocket"))
      static_cast<PDirectMusicOutSocket*>(port)->getOutput().setStartOffset(startOffset_);
  readOption();
  // The worker starts last, with the offsets in place. It gets back the next due time from
  // processOutputs.
  if (countInputs() > 0)
    worker_.start([](void* self, double now) { return static_cast<PDirectMusicDevice*>(self)->processOutputs(now); },
                  this, getPriority());
  return result;
}

bool PDirectMusicDevice::deactivate() {
  // The worker stops first so that it cannot call processOutputs while outputs close; the input
  // thread stays until the inputs have been closed.
  worker_.stop();
  bool result = PMidiInterface::deactivate();
  inputThread_.stop();
  return result;
}

double PDirectMusicDevice::processOutputs(double now) {
  double threshold = PMidiOutSocket::kNothingDue;
  for (int32_t i = 0; i < countInputs(); ++i) {
    PPort* port = getInput(i);
    if (!port || !port->isKindOf("PDirectMusicOutSocket")) continue;
    // Dropping the fraction, as in 1234.9 to 1234, makes the worker wake slightly early rather
    // than late. The smallest value of all outputs is returned, or kNothingDue if there is none.
    const double due = std::trunc(static_cast<PDirectMusicOutSocket*>(port)->processDue(now));
    if (due < threshold) threshold = due;
  }
  return threshold;
}

int PDirectMusicDevice::notify(FMessage& message) {
  if (message.isName("UpdatePriority")) {
    const bool timeCritical = message.getInt64("level") > 0;
    // Only a change between zero or less and above zero matters; a move from level 1 to 2 touches
    // no thread.
    if (timeCritical != timeCritical_) {
      timeCritical_ = timeCritical;
      inputThread_.setPriority(getPriority());
      worker_.setPriority(getPriority());
      // Threads that belong to the ports are not ours, so they are reached through the handles
      // found when the ports opened; a socket without one is skipped.
      for (int32_t i = 0; i < countOutputs(); ++i)
        if (PPort* port = getOutput(i); port && port->isKindOf("PDirectMusicInSocket"))
          if (void* thread = static_cast<PDirectMusicInSocket*>(port)->getPortThread())
            SetThreadPriority(thread, getPriority());
    }
    return 1;
  }
  // Answered with 0 here and kept from the base class.
  if (message.isName("ConnectMidiThru")) return 0;
  return PMidiInterface::notify(message);
}

// ---- input socket ----

PDirectMusicInSocket::PDirectMusicInSocket() = default;

PDirectMusicInSocket::PDirectMusicInSocket(PDirectMusicDevice* device, const char* name, const GUID& id)
    : PMidiInSocket(device, name), device_(device), portId_(id) {}

// Copies only the identity. The open port, buffer, event and thread handle stay with the original,
// so the two never release the same things.
PDirectMusicInSocket::PDirectMusicInSocket(const PDirectMusicInSocket& other)
    : PMidiInSocket(other), PDirectMusicReadable(), device_(other.device_), portId_(other.portId_) {}

PDirectMusicInSocket::~PDirectMusicInSocket() {
  // The qualified name fixes the call to this class, as virtual dispatch no longer reaches derived
  // classes in a destructor. The releasePort() that follows finds null pointers if everything is
  // already gone.
  if (isOpen()) PDirectMusicInSocket::closeDevice();
  releasePort();
}

bool PDirectMusicInSocket::getUID(FUID& id) const {
  directmusic_device::copyId(portId_, id);
  return true;
}

bool PDirectMusicInSocket::openDevice() {
  if (isOpen()) return true;
  if (!device_ || !device_->getInputThread().open(this)) return false;
  setOpen(true);
  return true;
}

bool PDirectMusicInSocket::openOnThread() {
  pdm::IDirectMusic* music = PDirectMusicDevice::getDirectMusic();
  if (!music || port_) return false;
  // The thread list is taken before the port exists, so that threads started by creating and
  // activating it show up as new ones afterwards.
  FThreadList threads;
  const bool listed = threads.snapshot();
  pdm::PortParams params = directMusicPortParams();
  if (FAILED(music->CreatePort(portId_, &params, &port_, nullptr)) || !port_) {
    port_ = nullptr;
    return false;
  }
  if (FAILED(port_->Activate(TRUE))) {
    releasePort();
    return false;
  }
  if (listed) {
    threads.collectNew();
    // Only a single new thread can be taken for the port's. With two or more it is unclear which
    // one to raise, so none is touched.
    if (threads.getNewCount() == 1) {
      portThread_ = threads.openNew(0);
      if (portThread_) SetThreadPriority(portThread_, device_->getPriority());
    }
  }
  pdm::BufferDesc description = directMusicBufferDescription();
  if (FAILED(music->CreateMusicBuffer(&description, &buffer_, nullptr)) || !buffer_) {
    buffer_ = nullptr;
    releasePort();
    return false;
  }
  // Auto-reset and initially unsignalled: one signal releases one wait. The port gets the handle
  // only now, when the buffer is there to read into.
  readEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!readEvent_ || FAILED(port_->SetReadNotificationHandle(readEvent_))) {
    releasePort();
    return false;
  }
  return true;
}

// Also undoes a half-finished openOnThread, since each member is tested first, and may be called
// twice because all are set to null. The port lets go of the event and is deactivated before the
// handle is closed, so it cannot signal a closed handle.
void PDirectMusicInSocket::releasePort() {
  if (port_) {
    port_->SetReadNotificationHandle(nullptr);
    port_->Activate(FALSE);
  }
  if (buffer_) buffer_->Release();
  if (port_) port_->Release();
  buffer_ = nullptr, port_ = nullptr;
  if (readEvent_) CloseHandle(readEvent_);
  if (portThread_) CloseHandle(portThread_);
  readEvent_ = nullptr, portThread_ = nullptr;
}

bool PDirectMusicInSocket::closeDevice() {
  if (!isOpen()) return true;
  if (device_) device_->getInputThread().remove(this);  // the thread no longer waits on it
  {
    FLockHold hold(device_->getInputThread().getInputLock());
    if (reading_) {
      // Closed by a receiver during delivery: the read still uses the port and its buffer.
      closedInRead_ = true;
      decoder_.stopReading();
    } else {
      releasePort();
      decoder_.dropPending();
    }
  }
  // Runs in both cases, even when the port itself is released later by readEvents().
  return PMidiInSocket::closeDevice();
}

// Callback for the decoder; without a device the port time is only converted to seconds, with no
// offset.
double PDirectMusicInSocket::timeOf(void* self, pdm::ReferenceTime time) {
  auto* socket = static_cast<PDirectMusicInSocket*>(self);
  return socket->device_ ? socket->device_->inputTime(time) : double(time) / 1e7;
}

// The two flags let a receiver close the socket from inside readPort: closeDevice() then only
// leaves a note, and the release happens here once the read has returned.
void PDirectMusicInSocket::readEvents() {
  reading_ = true;
  decoder_.readPort(port_, buffer_, &timeOf, this);
  reading_ = false;
  if (closedInRead_) {
    closedInRead_ = false;
    releasePort();
    decoder_.dropPending();
  }
}

// Connects and disconnects with the same call; disconnecting leaves the destination null and does
// not need the output's port, so it also works after the output was closed.
bool PDirectMusicInSocket::thru(PMidiOutSocket* output, int32_t sourceChannel, int32_t destinationChannel,
                                bool connect) {
  if (!port_ || !output || !output->isKindOf("PDirectMusicOutSocket")) return false;
  pdm::IDirectMusicPort* destination = nullptr;
  if (connect) {
    destination = static_cast<PDirectMusicOutSocket*>(output)->getDirectMusicPort();
    if (!destination) return false;  // a closed output has no port to connect
  }
  void* object = nullptr;
  if (FAILED(port_->QueryInterface(pdm::kIidDirectMusicThru, &object)) || !object) return false;
  auto* thru = static_cast<pdm::IDirectMusicThru*>(object);
  const DWORD to = DWORD(destinationChannel);
  HRESULT result = E_FAIL;
  // -1 stands for every source channel: 0 to 15 are all routed to the one destination channel.
  if (sourceChannel == -1) {
    for (DWORD channel = 0; channel < 16; ++channel) result = thru->ThruChannel(1, channel, 1, to, destination);
  } else {
    result = thru->ThruChannel(1, DWORD(sourceChannel), 1, to, destination);
  }
  thru->Release();
  return SUCCEEDED(result);
}

bool PDirectMusicInSocket::connectThru(PMidiOutSocket* output, int32_t sourceChannel, int32_t destinationChannel) {
  return thru(output, sourceChannel, destinationChannel, true);
}

bool PDirectMusicInSocket::disconnectThru(PMidiOutSocket* output, int32_t sourceChannel,
                                          int32_t destinationChannel) {
  return thru(output, sourceChannel, destinationChannel, false);
}

// ---- output socket ----

PDirectMusicOutSocket::PDirectMusicOutSocket() = default;

PDirectMusicOutSocket::PDirectMusicOutSocket(PDirectMusicDevice* device, const char* name, const GUID& id)
    : PMidiOutSocket(device, name), device_(device), portId_(id) {}

PDirectMusicOutSocket::PDirectMusicOutSocket(const PDirectMusicOutSocket& other)
    : PMidiOutSocket(other), device_(other.device_), portId_(other.portId_) {}

PDirectMusicOutSocket::~PDirectMusicOutSocket() { output_.close(); }

bool PDirectMusicOutSocket::getUID(FUID& id) const {
  directmusic_device::copyId(portId_, id);
  return true;
}

bool PDirectMusicOutSocket::receive(PEvent* event) {
  // The time is taken before the base call, and the event is not touched after it, as the receiver
  // may have disposed of it by then. A null event gives -1 and wakes nobody.
  const double time = event ? event->getTime() : -1.0;
  const bool result = PMidiOutSocket::receive(event);
  if (result && device_ && time >= 0.0) device_->wakeOutput(time);
  return result;
}

bool PDirectMusicOutSocket::openDevice() {
  if (isOpen()) return true;
  if (!device_) return false;
  FLockHold hold(device_->getOutputLock());
  if (!output_.open(PDirectMusicDevice::getDirectMusic(), portId_)) return false;
  // An output opened after activation picks up the current offset here; those already open get it
  // from activate().
  output_.setStartOffset(PDirectMusicDevice::startOffset());
  setOpen(true);
  return true;
}

bool PDirectMusicOutSocket::closeDevice() {
  if (!isOpen()) return true;
  FLockHold hold(device_->getOutputLock());
  // Notes are switched off while the socket still counts as open, because sendNow() drops
  // everything once it is closed. The queue lock is taken inside the output lock; keep that order
  // elsewhere to avoid a deadlock.
  allNotesOff();
  setOpen(false);
  {
    FLockHold queue(getLock());
    getTimedQueue().removeAll();
  }
  output_.close();
  return true;
}

void PDirectMusicOutSocket::sendNow(PEvent* event) {
  if (!isOpen()) return;
  // The flag is what justifies the cast to PMidiEvent below, so other kinds of event are dropped.
  // Null is let through to the output.
  if (event && !(event->getFlags() & PEvent::kMidiFlag)) return;
  output_.sendNow(static_cast<PMidiEvent*>(event));
}

void PDirectMusicOutSocket::flushOutput() { output_.flushOutput(); }

double PDirectMusicOutSocket::processDue(double now) {
  double time = 0.0;
  // Immediate events go first: while there is something to report for them, the timed queue waits
  // for a later call.
  if (output_.processImmediate(time)) return time;
  return PMidiOutSocket::processDue(now);
}

void PDirectMusicOutSocket::allNotesOff() {
  // Drained first, so that a note-on still waiting there cannot follow the note-offs.
  output_.drainImmediate();
  PMidiOutSocket::allNotesOff();
}

bool PDirectMusicOutSocket::isIdle() const { return output_.isIdle(); }

// ---- registration ----

namespace directmusic_device {

// Creates DirectMusic before the device, so a system without it yields null rather than a device
// without ports, and setUp() finds the object already there.
PDevice* makeDevice() {
  if (FAILED(PDirectMusicDevice::createDirectMusic())) return nullptr;
  return PDirectMusicDevice::make();
}

}  // namespace directmusic_device

// Only makes the classes and the maker known; no DirectMusic object is created until the maker is
// called.
void registerDirectMusicDevice() {
  CmClassRegistry::registerClasses({
      &PDirectMusicDevice::kMetaClass,
      &PDirectMusicInSocket::kMetaClass,
      &PDirectMusicOutSocket::kMetaClass,
  });
  setDirectMusicDeviceMaker(&directmusic_device::makeDevice);
}

#endif  // _WIN32

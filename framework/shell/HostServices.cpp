#include "framework/shell/HostServices.h"

#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"

const FUID IHostApplicationServices::kIid(0xCC0B7716, 0x362B4EE5, 0x89EE5F41, 0x5458463F);
const FUID IHostApplicationServices::kSecondIid(0x14129EE3, 0x811948A8, 0x83C6B4BA, 0x6FBAE976);
const FUID IHostFileOpening::kIid(0x43B13CC1, 0x1B754432, 0xA09CD952, 0x7C1DD0AC);
const FUID IHostStartupProgress::kIid(0x5A104B3A, 0x09D34D46, 0xA3979A37, 0x5775A157);
const FUID IHostClassFactory::kIid(0xEEC89683, 0x80DB4336, 0x9177273E, 0x138A763B);
const FUID IHostObjectComparer::kIid(0x0407EB04, 0x37134E28, 0x9A8234AB, 0x4877B109);
const FUID IHostMenuBar::kIid(0x231C02C4, 0x81A04725, 0x9C48705D, 0x5EDC66B3);
const FUID IHostMenuBar::kApplicationBarIid(0xD176AC71, 0x054647A3, 0x85B4951A, 0xC8F95AA8);
const FUID kHostFileSystemClassId1(0xE75C4FCC, 0x3E32494D, 0x85F22763, 0x851CEED4);
const FUID kHostFileSystemClassId2(0xA1EBF758, 0x29F542BB, 0x8C3F6165, 0xA2284D4B);

CM_REGISTER_CLASS(UHostMenuBar, CmObject, 0);
CM_REGISTER_CLASS(UHostList, CmObject, 0);

// ---- Skeleton: filled in by the following commits ------------------------------------------

UHostContext::UHostContext() : fileOpening_(nullptr), startupProgress_(nullptr), classFactory_(nullptr) {}

UHostContext& UHostContext::instance() {
  static UHostContext context;
  return context;
}

FUnknown* UHostContext::context() { return &instance(); }

FResult FW_COMCALL UHostContext::queryInterface(const FUID& /*id*/, void** object) {
  if (object) *object = nullptr;
  return kNoInterface;
}
const char* FW_COMCALL UHostContext::getApplicationName() { return ""; }
const char* FW_COMCALL UHostContext::getVersionText() { return ""; }
const char* FW_COMCALL UHostContext::getBuildText() { return ""; }
FResult FW_COMCALL UHostContext::getProgramFolder(char** /*buffer*/) { return kResultOk; }
FResult FW_COMCALL UHostContext::getMainWindow(void** /*window*/) { return kResultOk; }
FResult FW_COMCALL UHostContext::getLanguageCode(char* /*buffer*/) { return kResultOk; }
FResult FW_COMCALL UHostContext::translate(const char* /*text*/, char* /*buffer*/, int32_t /*size*/) {
  return kHostInvalidArgument;
}
FResult FW_COMCALL UHostContext::command(const char*, const char*, int32_t) { return kResultFalse; }
FResult FW_COMCALL UHostContext::openFile(const char*, const char*) { return kResultOk; }
FResult FW_COMCALL UHostContext::getAuxiliaryFolder(char**) { return kResultFalse; }

UHostObjectComparer& UHostObjectComparer::instance() {
  static UHostObjectComparer comparer;
  return comparer;
}
FResult FW_COMCALL UHostObjectComparer::queryInterface(const FUID&, void** object) {
  if (object) *object = nullptr;
  return kNoInterface;
}
FResult FW_COMCALL UHostObjectComparer::isSameObject(FUnknown*, FUnknown*) { return kResultFalse; }
FResult FW_COMCALL UHostObjectComparer::compare(int32_t*, FUnknown*, FUnknown*) {
  return kHostInvalidArgument;
}

FResult FW_COMCALL UHostMenuBar::queryInterface(const FUID& id, void** object) {
  return CmObject::queryInterface(id, object);
}
FResult FW_COMCALL UHostMenuBar::addItem(int32_t, const char*, const char*, int32_t, const char*,
                                         const char*) {
  return kHostFailed;
}
FResult FW_COMCALL UHostMenuBar::removeItems(int32_t) { return kHostFailed; }

UHostList::UHostList(const UHostList& list) : IHostList(), CmObject(), elements_(list.elements_) {
  for (FUnknown* element : elements_) element->addRefThunk();
}
UHostList::~UHostList() {
  for (FUnknown* element : elements_) element->releaseThunk();
}
FResult FW_COMCALL UHostList::queryInterface(const FUID& id, void** object) {
  return CmObject::queryInterface(id, object);
}
int32_t FW_COMCALL UHostList::getCount() { return int32_t(elements_.size()); }
FUnknown* FW_COMCALL UHostList::at(int32_t) { return nullptr; }
FResult FW_COMCALL UHostList::add(FUnknown*) { return kResultOk; }
FResult FW_COMCALL UHostList::remove(FUnknown*) { return kResultOk; }

void registerHostClasses() {}
void installHostServices() {}

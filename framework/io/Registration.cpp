/*
 * Brings up the whole io library for a program in a fixed sequence. The readers go first, and with
 * them the base library; then come the class records for paths, file systems, networking, defaults
 * and the rest. After that it registers the compression engine and the component file type, queues
 * the host class functions, and obtains the messenger. Static guards keep the queueing and the
 * service steps to one run, while the class records are handed to the registry again on each call.
 */
#include "framework/io/Registration.h"

#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Registration.h"
#include "framework/io/AttrLists.h"
#include "framework/io/AttributeTableAccess.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/Converter.h"
#include "framework/io/Node.h"
#include "framework/io/AttributeValue.h"
#include "framework/io/Attributes.h"
#include "framework/io/FileType.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/io/Path.h"
#include "framework/io/Console.h"
#include "framework/io/Defaults.h"
#include "framework/io/FileIterator.h"
#include "framework/io/FVFileSystem.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileSystemInterface.h"
#include "framework/io/VolumeTable.h"
#include "framework/io/NetMessenger.h"
#include "framework/io/Socket.h"
#include "framework/io/Stream.h"
#include "framework/io/Url.h"
#include "framework/io/ComponentRegistry.h"
#include "framework/io/Compression.h"
#include "framework/io/EncryptionKey.h"
#include "framework/io/Module.h"
#include "framework/io/StreamAdapters.h"
#include "framework/io/Wildcard.h"
#include "framework/io/ResourceArchive.h"
#include "framework/io/Xml.h"
#include "framework/io/XmlComponents.h"

void registerFrameworkIo() {
  registerFrameworkIoReaders();
  // The list holds addresses of static class records, so no object is created here. A class that
  // is to be created by name needs its record in this list or in the readers' list.
  CmClassRegistry::registerClasses({
      &FMessenger::kMetaClass,
      &FReceiver::kMetaClass,
      &FPath::kMetaClass,
      &FNPath::kMetaClass,
      &FFileStream::kMetaClass,
      &FFileSystem::kMetaClass,
      &FNFileSystem::kMetaClass,
      &FFileIterator::kMetaClass,
      &FNFileIterator::kMetaClass,
      &FFileIteratorUrlWrapper::kMetaClass,
      &FileSystemEntry::kMetaClass,
      &FArchiveManager::kMetaClass,
      &FDefaults::kMetaClass,
      &FDefaultPool::kMetaClass,
      &UObjectFilter::kMetaClass,
      &UFileFilter::kMetaClass,
      &UTextFilter::kMetaClass,
      &UConverter::kMetaClass,
      &FNode::kMetaClass,
      &FTree::kMetaClass,
      &FNodeID::kMetaClass,
      &FConsole::kMetaClass,
      &FStdConsole::kMetaClass,
      &FUrl::kMetaClass,
      &NStream::kMetaClass,
      &NSocket::kMetaClass,
      &NUDPStream::kMetaClass,
      &NBroadcastStream::kMetaClass,
      &NMessage::kMetaClass,
      &NMessenger::kMetaClass,
      &FStreamProxy::kMetaClass,
      &FStreamCounter::kMetaClass,
      &FBufferedStream::kMetaClass,
      &FBlockStreamReader::kMetaClass,
      &FEncryptionKey::kMetaClass,
      &FModuleBase::kMetaClass,
      &FModule::kMetaClass,
      &FFileArchive::kMetaClass,
      &FResourceArchive::kMetaClass,
      &FVFileSystem::kMetaClass,
  });
  // This stands outside the static guards, so it runs on each call; its result is not used.
  FResourceArchive::getFileType();
  // Runs once, on the first call, from left to right: the engine, then the component registry's
  // file type, then the queued host class. The closing true gives the constant its value whatever
  // the calls return. An exception here would leave the guard unset, and the next call would start
  // the sequence again.
  static const bool components = (FZlibEngine::registerEngine(),
                                  registerFileType(&FComponentRegistry::instance().getFileType()),
                                  addDeferredRegistration(&registerComponentRegistryHostClass),
                                  true);
  (void)components;
  // These functions are passed by address and not called here. The guard matters because a second
  // pass would hand the same functions to the queue again. A new host class function belongs in
  // this chain, before the closing true.
  static const bool attributes = (addDeferredRegistration(&registerPathHostClasses),
                                  addDeferredRegistration(&registerFileIteratorHostClass),
                                  addDeferredRegistration(&registerFileSystemHostClasses),
                                  addDeferredRegistration(&registerDefaultsHostClasses),
                                  addDeferredRegistration(&registerNetworkHostClasses),
                                  addDeferredRegistration(&registerUrlHostClass),
                                  addDeferredRegistration(&registerDefaultPathHooks), true);
  (void)attributes;
  // The messenger, and its host classes queued for the application's start.
  static const bool services = (FMessenger::instance(),
                                addDeferredRegistration(&FMessenger::registerHostClasses), true);
  (void)services;
}

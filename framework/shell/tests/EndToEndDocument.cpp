/*
 * Stores the document as two 32-bit integers, marker first and number second, an order that
 * writing and reading must share.
 */
#include "framework/shell/tests/EndToEndDocument.h"

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"

namespace end_to_end {

CM_REGISTER_CLASS(EndToEndDocument, GDocument, 0);

bool EndToEndDocument::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  return stream && stream->writeInt32(marker_) && stream->writeInt32(number_);
}

bool EndToEndDocument::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  // Stops at a missing stream or a failed marker read, and number_ then keeps its old value.
  return stream && stream->readInt32(marker_) && stream->readInt32(number_);
}

void registerEndToEndDocument() { CmClassRegistry::registerClasses({&EndToEndDocument::kMetaClass}); }

}  // namespace end_to_end

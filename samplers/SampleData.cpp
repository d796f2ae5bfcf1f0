#include "samplers/SampleData.h"

#include "engine/content/DbFileWrapper.h"

class MyFlacDecoder {};
SampleData::SampleData(const std::string& name, bool) : name_(name), loaded_(false) {}
SampleData::SampleData(const std::string& name, std::unique_ptr<DbFileWrapper>) : name_(name), loaded_(false) {}
SampleData::~SampleData() = default;
bool SampleData::makeFlacReady() { return false; }
int SampleData::decodeFlacFrame(float*, float*, int) noexcept { return 0; }
void SampleData::rewindFlac() noexcept {}
std::int64_t SampleData::getFlacDecoded() const noexcept { return 0; }
bool SampleData::openOgg() { return false; }
void SampleData::closeOgg() {}
int SampleData::decodeOggChunk(float*, float*, int) noexcept { return 0; }
bool SampleData::rewindOgg() noexcept { return false; }
void SampleData::dropCompressed() {}

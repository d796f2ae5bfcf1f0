#include "samplers/VorbisStream.h"

struct VorbisStream::State {};
VorbisStream::VorbisStream() = default;
VorbisStream::~VorbisStream() = default;
bool VorbisStream::openMemory(const unsigned char*, std::size_t) { return false; }
bool VorbisStream::openFile(DbFileWrapper&) { return false; }
void VorbisStream::close() { state_.reset(); }
int VorbisStream::getChannels() const { return 0; }
int VorbisStream::getRate() const { return 0; }
std::int64_t VorbisStream::getTotalFrames() const { return -1; }
bool VorbisStream::seekFrame(std::int64_t) noexcept { return false; }
std::int64_t VorbisStream::tellFrame() noexcept { return 0; }
long VorbisStream::read(char*, int) noexcept { return 0; }

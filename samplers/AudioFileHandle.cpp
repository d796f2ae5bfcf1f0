#include "samplers/AudioFileHandle.h"

#include "engine/content/DbFileWrapper.h"

AudioFileHandle::AudioFileHandle() : information_(std::make_unique<AudioFileInformation>()) {}
AudioFileHandle::~AudioFileHandle() = default;
bool AudioFileHandle::open(const std::string&, bool) { return false; }
bool AudioFileHandle::openWithFile(std::unique_ptr<DbFileWrapper>) { return false; }
bool AudioFileHandle::checkFormat() { return false; }
int AudioFileHandle::readFrames(float*, float*, int) { return 0; }
void AudioFileHandle::close() {}
int AudioFileHandle::getFrameCount() const { return 0; }
int AudioFileHandle::readAll(std::unique_ptr<float[]>&, std::unique_ptr<float[]>&) { return 0; }

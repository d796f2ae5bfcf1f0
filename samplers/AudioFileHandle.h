// AudioFileInformation, AudioFileHandle: the reader of the user's audio files (WAV and
// AIFF from the archives or from disk, Ogg Vorbis from disk) as two float channels.
#pragma once

#include "samplers/VorbisStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DbFileWrapper;

struct AudioFileInformation {
  virtual ~AudioFileInformation() = default;

  std::string fileName = "empty";
  std::string text = "empty";
  int bitsPerSample = 1000;
  int sampleRate = 4410;
  int format = 3;  // 0 WAV, 2 AIFF, 3 not set
  std::int64_t dataLength = 0;  // bytes
  int channels = 0;
  int playPosition = 0;
  int frames = 0;  // WAV: data length / block align; AIFF: channels x sample frames
};

class AudioFileHandle {
 public:
  AudioFileHandle();
  ~AudioFileHandle();
  AudioFileHandle(const AudioFileHandle&) = delete;
  AudioFileHandle& operator=(const AudioFileHandle&) = delete;

  // An archive entry of that name, or with fromDisk the disk file. A name holding ".ogg"
  // or ".OGG" opens through libvorbisfile from disk.
  bool open(const std::string& name, bool fromDisk);
  // A WAV or AIFF (by the wrapper's name) through a wrapper made by the caller.
  bool openWithFile(std::unique_ptr<DbFileWrapper> file);
  // False with the reason in the error text when the instrument cannot use the file.
  bool checkFormat();
  std::string getErrorText() const { return errorText_; }

  // Up to frames frames into left and right (each room for frames floats); frames
  // delivered, 0 at the end of the data without looping.
  int readFrames(float* left, float* right, int frames);
  void setLoop(bool on) { loop_ = on; }
  void close();
  const AudioFileInformation& getInformation() const { return *information_; }

  // Frames in the sample data (WAV, AIFF: clamped to what the file holds; Ogg: what the
  // stream decoded to when opened, 0 past the longest sample).
  int getFrameCount() const;
  int getChannels() const { return channels_; }
  // All frames from the start of the data into two new arrays (one frame more than read);
  // the frames read. A file longer than a sample may hold gives 0 and empty arrays.
  int readAll(std::unique_ptr<float[]>& left, std::unique_ptr<float[]>& right);

  bool isWave() const { return isWave_; }
  bool isAiff() const { return isAiff_; }
  bool isOgg() const { return isOgg_; }

 private:
  enum class Encoding { None, UnsignedInt, SignedInt, Float };

  bool readWaveChunks();
  bool readAiffChunks();
  void settleData(std::int64_t fileSize, std::int64_t chunkBytes, std::int64_t maxFrames);
  void fillInformation(int format);
  bool seekToData();
  int readPcm(float* left, float* right, int frames);
  int readOgg(float* left, float* right, int frames);
  void convert(const unsigned char* bytes, float* left, float* right, int frames) const;

  std::unique_ptr<DbFileWrapper> file_;
  VorbisStream ogg_;
  std::unique_ptr<AudioFileInformation> information_;
  std::vector<unsigned char> readBuffer_;
  std::string errorText_;
  std::string name_;
  bool isWave_ = false;
  bool isAiff_ = false;
  bool isOgg_ = false;
  bool loop_ = true;
  bool headerValid_ = false;  // the chunks were found and the header is consistent
  bool knownCoding_ = false;  // a format tag or compression this reader knows

  // Header fields as the file gives them (checkFormat reports these).
  int formatTag_ = 0;
  int bits_ = 0;
  int channels_ = 0;
  int rate_ = 0;
  int blockAlign_ = 0;
  bool bigEndian_ = false;
  Encoding encoding_ = Encoding::None;

  int bytesPerSample_ = 0;    // bits / 8, 3 for 20-bit
  std::int64_t dataStart_ = 0;  // file position of the first sample byte
  std::int64_t dataBytes_ = 0;  // clamped to the file and to whole frames
  std::int64_t dataRead_ = 0;   // bytes of the data read since the last wrap
  int position_ = 0;            // frames since the last wrap
  int oggFrames_ = 0;           // frames an Ogg stream decoded to when opened (0: unknown)
};

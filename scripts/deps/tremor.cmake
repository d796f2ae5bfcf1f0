# Tremor (libvorbisidec) has no CMake build of its own: a static library from its
# sources, with the headers installed under tremor/ as Debian does.
cmake_minimum_required(VERSION 3.13)
project(tremor C)
find_path(OGG_INCLUDE_DIR ogg/ogg.h REQUIRED)
add_library(vorbisidec STATIC
  block.c codebook.c floor0.c floor1.c info.c mapping0.c mdct.c registry.c
  res012.c sharedbook.c synthesis.c vorbisfile.c window.c)
target_include_directories(vorbisidec PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${OGG_INCLUDE_DIR})
target_compile_options(vorbisidec PRIVATE -w)
install(TARGETS vorbisidec ARCHIVE DESTINATION lib)
install(FILES ivorbiscodec.h ivorbisfile.h config_types.h DESTINATION include/tremor)

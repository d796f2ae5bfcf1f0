# Imported targets for the audio and image libraries:
#   rx::zlib rx::png rx::ogg rx::flac rx::flacxx rx::vorbis rx::vorbisfile
# Native builds take Debian's -dev packages; MinGW builds take the static
# libraries that scripts/build-deps.sh installs into RX_DEPS_PREFIX.

if(WIN32 AND RX_DEPS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${RX_DEPS_PREFIX})
  list(PREPEND CMAKE_PREFIX_PATH ${RX_DEPS_PREFIX})
endif()

function(_rx_dep target header)
  cmake_parse_arguments(A "" "" "NAMES;DEFS;DEPS;SUFFIX" ${ARGN})
  find_path(${target}_INC ${header} PATH_SUFFIXES ${A_SUFFIX})
  find_library(${target}_LIB NAMES ${A_NAMES})
  if(NOT ${target}_INC OR NOT ${target}_LIB)
    message(STATUS "Dependency ${target} not found (${header}, ${A_NAMES})")
    return()
  endif()
  add_library(rx::${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(rx::${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${${target}_INC}"
    INTERFACE_LINK_LIBRARIES "${${target}_LIB};${A_DEPS}"
    INTERFACE_COMPILE_DEFINITIONS "${A_DEFS}")
endfunction()

if(WIN32)
  set(_static_names_z libz.a z)
  set(_static_names_png libpng16.a libpng.a png16 png)
  set(_static_names_ogg libogg.a ogg)
  set(_static_names_flac libFLAC.a FLAC)
  set(_static_names_flacxx libFLAC++.a FLAC++)
  set(_static_names_vorbis libvorbis.a vorbis)
  set(_static_names_vorbisfile libvorbisfile.a vorbisfile)
  set(_flac_defs FLAC__NO_DLL)
else()
  set(_static_names_z z)
  set(_static_names_png png16 png)
  set(_static_names_ogg ogg)
  set(_static_names_flac FLAC)
  set(_static_names_flacxx FLAC++)
  set(_static_names_vorbis vorbis)
  set(_static_names_vorbisfile vorbisfile)
  set(_flac_defs "")
endif()

_rx_dep(zlib zlib.h NAMES ${_static_names_z})
_rx_dep(ogg ogg/ogg.h NAMES ${_static_names_ogg})
if(TARGET rx::zlib)
  _rx_dep(png png.h NAMES ${_static_names_png} DEPS rx::zlib SUFFIX libpng16)
endif()
if(TARGET rx::ogg)
  _rx_dep(flac FLAC/stream_decoder.h NAMES ${_static_names_flac} DEFS ${_flac_defs} DEPS rx::ogg)
  # libvorbis needs libogg after it on a static link line: the path, which is not merged away.
  _rx_dep(vorbis vorbis/codec.h NAMES ${_static_names_vorbis} DEPS rx::ogg ${ogg_LIB})
endif()
if(TARGET rx::vorbis)
  _rx_dep(vorbisfile vorbis/vorbisfile.h NAMES ${_static_names_vorbisfile} DEPS rx::vorbis)
endif()
if(TARGET rx::flac)
  _rx_dep(flacxx FLAC++/decoder.h NAMES ${_static_names_flacxx} DEFS ${_flac_defs} DEPS rx::flac)
endif()

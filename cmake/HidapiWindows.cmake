# hidapi's Windows backend, a static library without a pkg-config file: found under
# CMAKE_PREFIX_PATH (include/hidapi/hidapi.h, lib/libhidapi.a). It loads hid.dll and
# cfgmgr32.dll itself at run time. Published under the name pkg-config gives it on Linux, so the
# backend links one name on both systems.
find_path(KORL_HIDAPI_INCLUDE_DIR hidapi.h PATH_SUFFIXES hidapi REQUIRED)
find_library(KORL_HIDAPI_LIBRARY NAMES libhidapi.a hidapi REQUIRED)
add_library(PkgConfig::HIDAPI STATIC IMPORTED)
set_target_properties(PkgConfig::HIDAPI PROPERTIES
  IMPORTED_LOCATION ${KORL_HIDAPI_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${KORL_HIDAPI_INCLUDE_DIR})

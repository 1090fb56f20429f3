# The real HID backend over hidapi, with the system's device notifications.
# Included by CMakeLists.txt beside this file. The source list is also published as the global
# property KORL_HIDAPI_SOURCES, so the backend's test can build these very files against a fake
# hidapi.
set(_korl_hidapi_sources
  HidapiBackend.h HidapiBackend.cpp
  HidapiConnection.h HidapiConnection.cpp
  ReportDescriptor.h ReportDescriptor.cpp
  ReportLengths.h InstanceId.h SystemError.h)
if(WIN32)
  list(APPEND _korl_hidapi_sources
    ReportLengths_win.cpp InstanceId_win.cpp SystemError_win.cpp
    WinDeviceWatcher_win.h WinDeviceWatcher_win.cpp)
else()
  list(APPEND _korl_hidapi_sources
    SysfsHidraw_linux.h SysfsHidraw_linux.cpp
    ReportLengths_linux.cpp InstanceId_linux.cpp SystemError_linux.cpp
    UdevDeviceWatcher_linux.h UdevDeviceWatcher_linux.cpp)
endif()
list(TRANSFORM _korl_hidapi_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
set_property(GLOBAL PROPERTY KORL_HIDAPI_SOURCES ${_korl_hidapi_sources})

add_library(korl_hidapi STATIC ${_korl_hidapi_sources})
target_link_libraries(korl_hidapi PUBLIC korl_hid PRIVATE PkgConfig::HIDAPI)
if(WIN32)
  # hid: the HID parser calls for report lengths; Gui: the watcher's hidden window.
  target_link_libraries(korl_hidapi PRIVATE hid Qt6::Gui)
else()
  target_link_libraries(korl_hidapi PRIVATE PkgConfig::UDEV)
endif()

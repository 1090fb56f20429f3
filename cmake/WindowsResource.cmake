# korl_add_windows_resource(<target> <rc>): gives a Windows program its version resource, which
# names the icon as "korl-configurator.ico" (made in resources/, KORL_ICON_FILE) and takes the
# project's version (the product's without its build number). Does nothing off Windows.
function(korl_add_windows_resource target rc)
  if(NOT WIN32)
    return()
  endif()
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY COMPILE_DEFINITIONS
    KORL_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} KORL_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    KORL_VERSION_PATCH=${PROJECT_VERSION_PATCH} KORL_VERSION_TWEAK=${PROJECT_VERSION_TWEAK})
  get_filename_component(_dir ${KORL_ICON_FILE} DIRECTORY)
  target_include_directories(${target} PRIVATE ${_dir})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${KORL_ICON_FILE})
  add_dependencies(${target} korl_icon)
endfunction()

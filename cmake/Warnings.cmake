# Warnings for every target of this project (not for Qt's generated code more than it must).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra)
endif()

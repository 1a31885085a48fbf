# Header-only libraries for a cross build. Debian installs CLI11 and nlohmann-json for the host
# only, and their CMake packages would put /usr/include before the target's own C library
# headers. Their headers carry no code of the host, so a copy of just those folders serves.
set(VEXOR_HOST_HEADERS "${CMAKE_BINARY_DIR}/host-headers")
foreach(folder nlohmann CLI)
  if(NOT EXISTS "/usr/include/${folder}")
    message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/setup.sh")
  endif()
  file(COPY "/usr/include/${folder}" DESTINATION "${VEXOR_HOST_HEADERS}/include")
endforeach()
foreach(package nlohmann_json CLI11)
  file(WRITE "${VEXOR_HOST_HEADERS}/${package}/${package}Config.cmake"
       "if(NOT TARGET ${package}::${package})\n"
       "  add_library(${package}::${package} INTERFACE IMPORTED)\n"
       "  set_target_properties(${package}::${package} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${VEXOR_HOST_HEADERS}/include\")\n"
       "endif()\n")
  file(WRITE "${VEXOR_HOST_HEADERS}/${package}/${package}ConfigVersion.cmake"
       "set(PACKAGE_VERSION 3.99)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
  set(${package}_DIR "${VEXOR_HOST_HEADERS}/${package}" CACHE PATH "" FORCE)
endforeach()

# The icon, version resource and manifest of a Windows program (packaging/windows/resources).
#   vexor_windows_resources(TARGET NAME DESCRIPTION)
# NAME is the program's file name without .exe; DESCRIPTION shows in Explorer's properties and
# in Task Manager.
enable_language(RC)

function(vexor_windows_resources target name description)
  set(VEXOR_RC_NAME "${name}")
  set(VEXOR_RC_DESCRIPTION "${description}")
  set(VEXOR_RC_ICON "${PROJECT_SOURCE_DIR}/src/app/resources/icons/vexor.ico")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${name}_resources")
  set(VEXOR_RC_MANIFEST "${dir}/${name}.manifest")
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/resources/program.manifest.in" "${VEXOR_RC_MANIFEST}" @ONLY)
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/resources/program.rc.in" "${dir}/${name}.rc" @ONLY)
  target_sources(${target} PRIVATE "${dir}/${name}.rc")
  # windres reads the icon and the manifest itself: a change to either must rebuild the resource.
  set_source_files_properties("${dir}/${name}.rc" PROPERTIES OBJECT_DEPENDS "${VEXOR_RC_ICON};${VEXOR_RC_MANIFEST}")
endfunction()

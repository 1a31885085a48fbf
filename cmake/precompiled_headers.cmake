# The window's precompiled Qt headers (see VEXOR_PCH in cmake/options.cmake), set from here
# because the top-level CMakeLists.txt includes this once every target exists.
if(VEXOR_PCH AND TARGET vexor_app)
  target_precompile_headers(vexor_app PRIVATE ${VEXOR_QT_PCH_HEADERS})
  target_precompile_headers(vexor REUSE_FROM vexor_app)
endif()

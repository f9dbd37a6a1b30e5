# Builds the .deb with CPack and checks what it holds and what it depends on.
set(work ${BUILD_DIR}/package-check)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
execute_process(COMMAND cpack -G DEB -B ${work} --config ${BUILD_DIR}/CPackConfig.cmake
                WORKING_DIRECTORY ${BUILD_DIR} RESULT_VARIABLE built OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${log}")
endif()
file(GLOB debs ${work}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package, found: ${debs}")
endif()
execute_process(COMMAND dpkg-deb --field ${debs} Depends OUTPUT_VARIABLE depends)
execute_process(COMMAND dpkg-deb --contents ${debs} OUTPUT_VARIABLE contents)
foreach(needed libgtk-3-0 libwebkit2gtk-4.1-0 fonts-dejavu-core)
  if(NOT depends MATCHES "${needed}")
    message(FATAL_ERROR "the package does not depend on ${needed}: ${depends}")
  endif()
endforeach()
foreach(path
    "./usr/lib/marvo-viewer/marvo-viewer"
    "./usr/lib/marvo-viewer/marvo-engine.so"
    "./usr/lib/marvo-viewer/web-process/marvo-page-guard.so"
    "./usr/lib/marvo-viewer/Data/marvo.htm"
    "./usr/bin/marvo-viewer -> ../lib/marvo-viewer/marvo-viewer"
    "./usr/share/applications/marvo-viewer.desktop"
    "./usr/share/icons/hicolor/16x16/apps/marvo-viewer.png"
    "./usr/share/icons/hicolor/32x32/apps/marvo-viewer.png")
  string(FIND "${contents}" "${path}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${path}:\n${contents}")
  endif()
endforeach()
message(STATUS "package ${debs}: Depends: ${depends}")

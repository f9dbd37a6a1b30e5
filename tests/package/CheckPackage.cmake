# Builds the .deb with CPack and checks what it holds and what it depends on,
# that lintian finds no error or warning in it, and that its programs, its
# documents and its AppStream metadata are as Debian and software centres
# expect them.
cmake_minimum_required(VERSION 3.25)
set(work ${BUILD_DIR}/package-check)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/tmp)
# Whatever the tools below keep for a while goes into the work folder.
set(ENV{TMPDIR} ${work}/tmp)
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
execute_process(COMMAND dpkg-deb --field ${debs} Version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND dpkg-deb --contents ${debs} OUTPUT_VARIABLE contents)
foreach(needed libgtk-3-0 libwebkit2gtk-4.1-0 fonts-dejavu-core)
  if(NOT depends MATCHES "${needed}")
    message(FATAL_ERROR "the package does not depend on ${needed}: ${depends}")
  endif()
endforeach()
set(metainfo usr/share/metainfo/invalid.marvo.viewer.metainfo.xml)
set(manual usr/share/man/man1/marvo-viewer.1.gz)
set(docs usr/share/doc/marvo-viewer)
foreach(path
    "./usr/lib/marvo-viewer/marvo-viewer"
    "./usr/lib/marvo-viewer/marvo-engine.so"
    "./usr/lib/marvo-viewer/web-process/marvo-page-guard.so"
    "./usr/lib/marvo-viewer/Data/marvo.htm"
    "./usr/bin/marvo-viewer -> ../lib/marvo-viewer/marvo-viewer"
    "./usr/share/applications/marvo-viewer.desktop"
    "./usr/share/icons/hicolor/16x16/apps/marvo-viewer.png"
    "./usr/share/icons/hicolor/32x32/apps/marvo-viewer.png"
    "./${docs}/copyright"
    "./${docs}/changelog.gz"
    "./${manual}"
    "./${metainfo}")
  string(FIND "${contents}" "${path}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${path}:\n${contents}")
  endif()
endforeach()

set(root ${work}/root)
execute_process(COMMAND dpkg-deb --extract ${debs} ${root} RESULT_VARIABLE failed)
execute_process(COMMAND dpkg-deb --control ${debs} ${work}/control RESULT_VARIABLE failed_too)
if(failed OR failed_too)
  message(FATAL_ERROR "dpkg-deb could not unpack ${debs}")
endif()

# The extended description is there.
execute_process(COMMAND dpkg-deb --field ${debs} Description OUTPUT_VARIABLE description)
if(NOT description MATCHES "^[^\n]+\n [^\n]+")
  message(FATAL_ERROR "the package has no extended description:\n${description}")
endif()

# Programs and modules go without their symbols and debugging data.
foreach(binary usr/lib/marvo-viewer/marvo-viewer usr/lib/marvo-viewer/marvo-engine.so
               usr/lib/marvo-viewer/web-process/marvo-page-guard.so)
  execute_process(COMMAND readelf --section-headers --wide ${root}/${binary}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE sections ERROR_VARIABLE sections)
  if(failed OR NOT sections MATCHES "\\.dynsym")
    message(FATAL_ERROR "readelf cannot read ${binary}:\n${sections}")
  endif()
  if(sections MATCHES " \\.(symtab|debug_[a-z_]+) ")
    message(FATAL_ERROR "${binary} is not stripped: it has .${CMAKE_MATCH_1}")
  endif()
endforeach()

# The modules are the program's own, loaded by path: nothing runs ldconfig
# for them, from a maintainer script or through a trigger.
file(GLOB control_files ${work}/control/*)
if(NOT "${work}/control/control" IN_LIST control_files)
  message(FATAL_ERROR "the package's control files are missing: ${control_files}")
endif()
foreach(control IN LISTS control_files)
  file(READ ${control} text)
  if(text MATCHES "ldconfig")
    get_filename_component(name ${control} NAME)
    message(FATAL_ERROR "the package's ${name} calls on ldconfig:\n${text}")
  endif()
endforeach()

# The copyright file is in the machine-readable format and says who holds
# the rights to every file, under which terms.
file(READ ${root}/${docs}/copyright copyright)
if(NOT copyright MATCHES "^Format: https://www\\.debian\\.org/doc/packaging-manuals/copyright-format/1\\.0/?\n"
   OR NOT copyright MATCHES "\nFiles: \\*\nCopyright: [^\n]+\nLicense: [^\n]+")
  message(FATAL_ERROR "the copyright file is not in the machine-readable format:\n${copyright}")
endif()

# The changelog's latest entry is the package's version.
execute_process(COMMAND gzip --decompress --stdout ${root}/${docs}/changelog.gz
                OUTPUT_FILE ${work}/changelog RESULT_VARIABLE failed)
execute_process(COMMAND dpkg-parsechangelog --file ${work}/changelog --show-field Version
                RESULT_VARIABLE failed_too OUTPUT_VARIABLE logged ERROR_VARIABLE logged
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(failed OR failed_too OR NOT logged STREQUAL version)
  message(FATAL_ERROR "the changelog's latest entry is not for version ${version}: ${logged}")
endif()

# The manual page renders without a warning and names where the document
# lies and how the program ends.
find_program(MAN man)
if(NOT MAN)
  message(FATAL_ERROR "man (from man-db) is needed to render the manual page")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80
                        ${MAN} --warnings -E UTF-8 --local-file ${root}/${manual}
                RESULT_VARIABLE failed OUTPUT_VARIABLE page ERROR_VARIABLE warnings)
if(failed OR warnings)
  message(FATAL_ERROR "the manual page does not render cleanly:\n${warnings}")
endif()
string(REGEX REPLACE "[\n ]+" " " page "${page}")
foreach(said "/usr/lib/marvo-viewer/Data/marvo.htm" "OPTIONS" "EXIT STATUS")
  string(FIND "${page}" "${said}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the manual page does not name ${said}:\n${page}")
  endif()
endforeach()

# The AppStream metadata passes its validator, alone and beside the menu
# entry it launches, and its screenshot is the one kept with the sources.
find_program(APPSTREAMCLI appstreamcli)
if(NOT APPSTREAMCLI)
  message(FATAL_ERROR "appstreamcli (from appstream) is needed to validate the metadata")
endif()
foreach(validation "validate;${root}/${metainfo}" "validate-tree;${root}")
  execute_process(COMMAND ${APPSTREAMCLI} ${validation} --no-net --no-color
                  RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(failed)
    list(JOIN validation " " validation)
    message(FATAL_ERROR "appstreamcli ${validation} refuses the metadata:\n${said}")
  endif()
endforeach()
file(READ ${root}/${metainfo} component)
string(REGEX MATCH "<launchable type=\"desktop-id\">([^<]+)</launchable>" launchable "${component}")
if(NOT launchable OR NOT EXISTS ${root}/usr/share/applications/${CMAKE_MATCH_1})
  message(FATAL_ERROR "the metadata launches no menu entry of the package:\n${component}")
endif()
string(REGEX MATCH "<image[^>]*>https://[^<]+/([^/<]+\\.png)</image>" screenshot "${component}")
if(NOT screenshot OR NOT EXISTS ${SOURCE_DIR}/packaging/${CMAKE_MATCH_1})
  message(FATAL_ERROR "the metadata's screenshot is not among the sources' in packaging/:\n${component}")
endif()

# Lintian, at its default level: any error or warning fails.
find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message(FATAL_ERROR "lintian is needed to check the package")
endif()
execute_process(COMMAND ${LINTIAN} --no-cfg ${debs}
                RESULT_VARIABLE failed OUTPUT_VARIABLE lint ERROR_VARIABLE lint_errors)
string(REGEX MATCHALL "\n[EW]: [^\n]+" complaints "\n${lint}")
if(failed OR complaints)
  message(FATAL_ERROR "lintian finds fault with the package:\n${lint}${lint_errors}")
endif()

file(REMOVE_RECURSE ${work}/tmp)
message(STATUS "package ${debs}: Depends: ${depends}")

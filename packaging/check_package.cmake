# Builds the Debian package from the build tree and checks what apt will read of it: the
# files it installs and the dependencies derived from the executables' shared libraries.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${OUT}
    WORKING_DIRECTORY ${OUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed:\n${out}")
endif()
file(GLOB debs ${OUT}/kartoteka_*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one kartoteka_*.deb, found: ${debs}")
endif()

execute_process(COMMAND ${DPKG_DEB} --contents ${debs} OUTPUT_VARIABLE contents RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot read ${debs}")
endif()
foreach(path ./usr/bin/kartoteka ./usr/bin/kartoteka-db ./usr/libexec/kartoteka/kartoteka-wmf
        ./usr/share/applications/${APP_ID}.desktop ./usr/share/metainfo/${APP_ID}.metainfo.xml
        ./usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg
        ./usr/share/icons/hicolor/48x48/apps/${APP_ID}.png
        ./usr/share/icons/hicolor/256x256/apps/${APP_ID}.png
        ./usr/share/man/man1/kartoteka-db.1)
    string(FIND "${contents}" " ${path}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the package lacks ${path}:\n${contents}")
    endif()
endforeach()
# Build and test programs stay out of the package.
foreach(stray kartoteka-render- _tests kartoteka-bench .a\n)
    string(FIND "${contents}" "${stray}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "the package holds '${stray}':\n${contents}")
    endif()
endforeach()

execute_process(COMMAND ${DPKG_DEB} --field ${debs} Depends OUTPUT_VARIABLE depends)
# Linked libraries come from dpkg-shlibdeps; the plugins Qt loads at run time are named by hand.
foreach(package libqt6widgets6 libqt6sql6 libqt6printsupport6 libc6 libwmf-0.2-7 libqt6sql6-sqlite
        libqt6svg6 qt6-qpa-plugins)
    if(NOT depends MATCHES "(^|, )${package}( |,|$)")
        message(FATAL_ERROR "the package does not depend on ${package}: ${depends}")
    endif()
endforeach()

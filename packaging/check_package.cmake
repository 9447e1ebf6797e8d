# Builds the Debian package from the build tree and checks what apt will read of it: the
# files it installs and the dependencies derived from the executables' shared libraries, the
# executables' hardening, one version in the package, its changelog and its metainfo, and
# lintian's verdict.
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
        ./usr/share/man/man1/kartoteka.1.gz ./usr/share/man/man1/kartoteka-db.1.gz
        ./usr/share/doc/kartoteka/copyright ./usr/share/doc/kartoteka/changelog.gz)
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

# Each executable of an optimised build is position-independent, its relocations are resolved
# at start and then made read-only, and its stack frames are guarded (HARDENED; a build under
# the sanitizers or without optimisation is not).
set(root ${OUT}/root)
execute_process(COMMAND ${DPKG_DEB} -x ${debs} ${root} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot unpack ${debs}")
endif()
set(hardened_executables "")
if(HARDENED)
    set(hardened_executables usr/bin/kartoteka usr/bin/kartoteka-db
        usr/libexec/kartoteka/kartoteka-wmf)
endif()
foreach(executable ${hardened_executables})
    execute_process(COMMAND ${READELF} -W --dynamic --program-headers --dyn-syms
        ${root}/${executable} OUTPUT_VARIABLE elf RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "readelf cannot read ${executable}")
    endif()
    foreach(mark "Flags: [^\n]*NOW" "Flags: [^\n]*PIE" "GNU_RELRO" "__stack_chk_fail")
        if(NOT elf MATCHES "${mark}")
            message(FATAL_ERROR "${executable} is not hardened: no '${mark}' in\n${elf}")
        endif()
    endforeach()
endforeach()

# The package's version is the changelog's newest entry and the metainfo's newest release.
execute_process(COMMAND ${DPKG_DEB} --field ${debs} Version OUTPUT_VARIABLE version
    OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${GZIP} -d -c ${root}/usr/share/doc/kartoteka/changelog.gz
    OUTPUT_VARIABLE changelog RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT changelog MATCHES "^kartoteka \\(([^)]+)\\)")
    message(FATAL_ERROR "the package's changelog is unreadable:\n${changelog}")
endif()
set(changelog_version ${CMAKE_MATCH_1})
file(READ ${root}/usr/share/metainfo/${APP_ID}.metainfo.xml meta)
if(NOT meta MATCHES "<releases>[ \n]*<release version=\"([^\"]+)\"")
    message(FATAL_ERROR "the metainfo lists no release:\n${meta}")
endif()
if(NOT version STREQUAL changelog_version OR NOT version STREQUAL CMAKE_MATCH_1)
    message(FATAL_ERROR "package ${version}, changelog ${changelog_version}, metainfo ${CMAKE_MATCH_1}")
endif()
if(NOT meta MATCHES "<project_license>GPL-3.0-or-later</project_license>")
    message(FATAL_ERROR "the metainfo does not give the program's licence")
endif()

# lintian, pedantic: no error, no warning, no pedantic remark, and of its informational tags
# none on hardening or on an override that no longer matches (an override says why, beside it).
if(NOT LINTIAN)
    message(FATAL_ERROR "lintian is not installed (scripts/deps lists it)")
endif()
execute_process(COMMAND ${LINTIAN} --pedantic --info --fail-on none ${debs}
    RESULT_VARIABLE rc OUTPUT_VARIABLE lint ERROR_VARIABLE lint_errors)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lintian failed (${rc}):\n${lint}${lint_errors}")
endif()
set(info_faults "unused-override|mismatched-override")
if(HARDENED)
    string(APPEND info_faults "|hardening-")
endif()
string(REGEX MATCHALL "(^|\n)([EWPX]: [^\n]*|I: [^ ]+ (${info_faults})[^\n]*)" faults "${lint}")
if(faults)
    string(REPLACE ";" "" faults "${faults}")
    message(FATAL_ERROR "lintian --pedantic on ${debs}:${faults}")
endif()

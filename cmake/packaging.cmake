# `make package`: a Debian package of the desktop client only (executable, menu entry, hicolor icons).
# The executable, the menu entry, the icon and the window class all carry the name "lumo-im".
if(NOT LUMO_BUILD_HOST)
  return()
endif()
include(GNUInstallDirs)

# The icons are drawn from the same script as the UI's logo, at every size the menus ask for.
find_program(LUMO_PYTHON3 python3 HINTS /usr/bin REQUIRED)
set(LUMO_ICON_SIZES 16 24 32 48 64 128 256)
set(LUMO_ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
set(icons)
foreach(size IN LISTS LUMO_ICON_SIZES)
  set(dir ${LUMO_ICON_DIR}/${size}x${size}/apps)
  add_custom_command(
    OUTPUT ${dir}/lumo-im.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${LUMO_PYTHON3} ${CMAKE_SOURCE_DIR}/ui/tools/make-logo.py ${dir}/lumo-im.png ${size}
    DEPENDS ${CMAKE_SOURCE_DIR}/ui/tools/make-logo.py
    COMMENT "Drawing the ${size} px application icon"
    VERBATIM)
  list(APPEND icons ${dir}/lumo-im.png)
  install(FILES ${dir}/lumo-im.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          COMPONENT client)
endforeach()
add_custom_target(lumo-icons ALL DEPENDS ${icons})

install(TARGETS lumo-im RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
install(FILES ${CMAKE_SOURCE_DIR}/host/packaging/lumo-im.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT client)

# A package built with the update key generated for this build directory accepts only updates signed
# in this build directory: fine for `make run`, not for handing out.
set(LUMO_GENERATED_UPDATE_KEY ${CMAKE_BINARY_DIR}/update-key/update-signing.pub)
if(DEFINED LUMO_UPDATE_PUBLIC_KEY AND EXISTS ${LUMO_GENERATED_UPDATE_KEY})
  file(READ ${LUMO_GENERATED_UPDATE_KEY} generated_key)
  string(STRIP "${generated_key}" generated_key)
  if(generated_key STREQUAL LUMO_UPDATE_PUBLIC_KEY)
    set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package-key-warning.cmake)
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumo-im)
set(CPACK_PACKAGE_VENDOR "Lumo")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Lumo IM+ developers <dev@lumo.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lumo IM+ desktop instant-messaging client")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "One-to-one and group chats, calls, contacts and moments against a Lumo IM+ service,\n"
       "with a tray icon, desktop notifications, message sounds and in-app updates.")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL client)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time rather than linked (the update check), so shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 | libcurl4t64")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Found at run time rather than linked: the UI's Chinese font and the audio parts pages and sounds play through.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-noto-cjk, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-pulseaudio")
include(CPack)

# One cpack run: the package's fields and files, the menu entry, the installed client starting with its
# icon, and the demo service offering the package as a signed update.
find_program(XVFB_RUN xvfb-run)
find_program(XPROP xprop)
find_program(XDOTOOL xdotool)
find_program(DBUS_RUN_SESSION dbus-run-session)
if(XVFB_RUN AND XPROP AND XDOTOOL AND DBUS_RUN_SESSION AND TARGET lumo-server AND TARGET lumo-sign-update)
  add_test(NAME host-package
           COMMAND ${CMAKE_SOURCE_DIR}/host/tests/package_test.sh ${CMAKE_BINARY_DIR} $<TARGET_FILE:lumo-server>
                   $<TARGET_FILE:lumo-sign-update>)
  set_tests_properties(host-package PROPERTIES TIMEOUT 240)
endif()

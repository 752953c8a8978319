# The program: the main window (Unit1 with its window description resources/Unit1.ui) and
# the entry Project1, built as `tolvarin` at the top of the build tree; the desktop entry,
# AppStream metainfo and icons it installs with. Included from the top-level CMakeLists.txt
# when the Qt program is built, so that paths are those of the top of the tree, where the
# program's named units live.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets)

add_library(tolvarin_window STATIC Unit1.cpp Unit1.h resources/Unit1.ui)
set_target_properties(tolvarin_window PROPERTIES
    AUTOMOC ON
    AUTOUIC ON
    AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR}/resources
    # The window's handlers are slots of TForm1, named in the description by signature.
    AUTOUIC_OPTIONS "--connections=string;--no-autoconnection")
# Unit1.h includes the generated ui_Unit1.h.
tolvarin_export_headers(tolvarin_window Unit1.h)
target_include_directories(tolvarin_window PUBLIC
                           ${CMAKE_CURRENT_BINARY_DIR}/tolvarin_window_autogen/include)
target_link_libraries(tolvarin_window PUBLIC tolvarin_app platform_controls tolvarin_data)

add_executable(tolvarin Project1.cpp)
target_link_libraries(tolvarin PRIVATE tolvarin_window tolvarin_throw_hook)
set_target_properties(tolvarin PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

include(GNUInstallDirs)
install(TARGETS tolvarin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(side 16 32 48)
    install(FILES resources/icons/tolvarin-${side}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps
            RENAME tolvarin.png)
endforeach()
install(FILES resources/icons/tolvarin.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(resources/org.tolvarin.Tolvarin.metainfo.xml.in org.tolvarin.Tolvarin.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/org.tolvarin.Tolvarin.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES resources/org.tolvarin.Tolvarin.mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME org.tolvarin.Tolvarin.xml)
# The desktop entry names the launcher by its full path, known only when installing (the prefix
# may be given then, and the package installs under /usr).
install(CODE "
    set(TOLVARIN_LAUNCHER \"\${CMAKE_INSTALL_PREFIX}/${TOLVARIN_LAUNCHER_DIR}/tolvarin-launcher\")
    string(MD5 staged \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")  # installs may run side by side
    set(staged \"${CMAKE_BINARY_DIR}/install/\${staged}/org.tolvarin.Tolvarin.desktop\")
    configure_file(\"${CMAKE_SOURCE_DIR}/resources/org.tolvarin.Tolvarin.desktop.in\" \"\${staged}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\"
         TYPE FILE FILES \"\${staged}\")")

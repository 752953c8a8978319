# What is installed beside the program, and the Debian package (CPack's DEB generator) made from
# the whole installation: `cmake --build build --target package`.
include(GNUInstallDirs)

install(TARGETS vrk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The dictionary, read-only: the launcher gives each user a copy of it. Its StarDict edition goes
# where sdcv and StarDict look without being told.
install(FILES ${CMAKE_BINARY_DIR}/lexicon/udm.vrk DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvarin)
install(FILES ${LEXICON_STARDICT_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/stardict/dic/tolvarin)
# The Hunspell dictionary where LibreOffice, Firefox and GoldenDict look for spell checkers.
install(FILES ${LEXICON_HUNSPELL_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/hunspell)
# The compiled Udmurt grammar, beside the dictionary (built by the morph_grammar target).
install(FILES ${TOLVARIN_MORPH_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvarin)

# Manual pages carry the project version; Debian wants them (and the changelog) compressed
# with gzip -9n, which leaves no name or time stamp in the file.
set(man_pages vrk.1)
if(TOLVARIN_BUILD_GUI)
    list(APPEND man_pages tolvarin.1)
endif()
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
set(compressed)
foreach(page ${man_pages})
    configure_file(${CMAKE_CURRENT_LIST_DIR}/man/${page}.in ${packaging_out}/man/${page} @ONLY)
    list(APPEND compressed ${packaging_out}/man/${page})
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${packaging_out}/changelog @ONLY)
list(APPEND compressed ${packaging_out}/changelog)
set(compressed_outputs)
foreach(file ${compressed})
    add_custom_command(OUTPUT ${file}.gz
        COMMAND gzip -9nf -k ${file}
        DEPENDS ${file}
        VERBATIM)
    list(APPEND compressed_outputs ${file}.gz)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${compressed_outputs})
foreach(page ${man_pages})
    install(FILES ${packaging_out}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${packaging_out}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tolvarin)
# Where bash-completion looks for a command's completion: its name, loaded on first use.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/vrk.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vrk)

# ---- the Debian package -------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvarin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tolvarin developers")
set(CPACK_PACKAGE_CONTACT "Tolvarin developers <dev@tolvarin.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Udmurt-Russian dictionary")
# The long description; CPack puts the summary above it and indents it as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tolvarin looks up Udmurt words by their beginning and Russian words anywhere
in the entries, shows the article of the current entry and lets the user edit
or delete it. The dictionary is one Jet 4.0 (Access 2000) database, udm.vrk.

The dictionary that comes with it, 54,130 entries, is made from the open
Udmurt lexicon of uniparser-grammar-udm by Timofey Arkhangelskiy, Maria
Medvedeva, UdmFRC UB RAS, Egor Kashkin (MIT licence). Started from
the desktop menu, Tolvarin opens the user's own copy of it in
~/.local/share/tolvarin. The package also installs it for StarDict readers
such as sdcv, and holds vrk, a command-line tool that lists, exports, checks,
creates and changes such databases.")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tolvarin.org)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # tolvarin_<version>_<arch>.deb
# Depends: the libraries the binaries link (dpkg-shlibdeps), the font that has the Udmurt
# letters the window shows (ӝ ӟ ӥ ӧ ӵ), and Qt's Russian translations of its widgets' texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Installed with DESTDIR under the final prefix, so that the desktop entry names the launcher
# where the package puts it.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)

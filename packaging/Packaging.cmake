# Desktop integration, manual pages, examples and the Debian package; included once, after every program target.

set(SKERRIVEL_PROGRAM_ICON "${PROJECT_SOURCE_DIR}/res/icons/program.svg")
set(skerrivel_packaging_out "${PROJECT_BINARY_DIR}/packaging")
set(skerrivel_generated_files)

# Debian compresses manual pages; gzip -n keeps the package reproducible (no name or time stamp).
function(skerrivel_gzip_man source output)
  get_filename_component(folder "${output}" DIRECTORY)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh "${source}" "${output}"
    DEPENDS "${source}"
    COMMENT "Compressing ${output}"
    VERBATIM)
  set(skerrivel_generated_files ${skerrivel_generated_files} "${output}" PARENT_SCOPE)
endfunction()

skerrivel_gzip_man("${CMAKE_CURRENT_LIST_DIR}/man/skerrivel-cli.1"
                   "${skerrivel_packaging_out}/man/man1/skerrivel-cli.1.gz")
skerrivel_gzip_man("${CMAKE_CURRENT_LIST_DIR}/man/ja/skerrivel-cli.1"
                   "${skerrivel_packaging_out}/man/ja/man1/skerrivel-cli.1.gz")
install(FILES "${skerrivel_packaging_out}/man/man1/skerrivel-cli.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${skerrivel_packaging_out}/man/ja/man1/skerrivel-cli.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/ja/man1")

# Shell completion, where bash-completion and zsh look for it.
install(FILES "${CMAKE_CURRENT_LIST_DIR}/completion/skerrivel-cli.bash"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME skerrivel-cli)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/completion/_skerrivel-cli"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions")

install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/skerrivel/examples"
        PATTERN ".gitattributes" EXCLUDE
        PATTERN "*.png" EXCLUDE)

if(TARGET skerrivel)
  skerrivel_gzip_man("${CMAKE_CURRENT_LIST_DIR}/man/skerrivel.1"
                     "${skerrivel_packaging_out}/man/man1/skerrivel.1.gz")
  install(FILES "${skerrivel_packaging_out}/man/man1/skerrivel.1.gz"
          DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/skerrivel.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

  if(NOT EXISTS "${SKERRIVEL_PROGRAM_ICON}")
    message(WARNING "No program icon at ${SKERRIVEL_PROGRAM_ICON}: the menu entry will have none")
  else()
    set(icon_themes "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
    install(FILES "${SKERRIVEL_PROGRAM_ICON}" DESTINATION "${icon_themes}/scalable/apps"
            RENAME skerrivel.svg)
    # Menus and docks that cannot draw SVG look for these sizes.
    find_program(SKERRIVEL_RSVG_CONVERT rsvg-convert)
    if(NOT SKERRIVEL_RSVG_CONVERT)
      message(WARNING "rsvg-convert (Debian package librsvg2-bin) not found: no PNG icons")
    else()
      foreach(size 16 32 48 256)
        set(png "${skerrivel_packaging_out}/icons/${size}x${size}/skerrivel.png")
        add_custom_command(
          OUTPUT "${png}"
          COMMAND "${CMAKE_COMMAND}" -E make_directory "${skerrivel_packaging_out}/icons/${size}x${size}"
          COMMAND "${SKERRIVEL_RSVG_CONVERT}" --width ${size} --height ${size} --keep-aspect-ratio
                  --output "${png}" "${SKERRIVEL_PROGRAM_ICON}"
          DEPENDS "${SKERRIVEL_PROGRAM_ICON}"
          COMMENT "Rendering the ${size} px program icon"
          VERBATIM)
        list(APPEND skerrivel_generated_files "${png}")
        install(FILES "${png}" DESTINATION "${icon_themes}/${size}x${size}/apps")
      endforeach()
    endif()
  endif()
endif()

add_custom_target(skerrivel_packaging_files ALL DEPENDS ${skerrivel_generated_files})

# The Debian package: cpack -G DEB in the build folder gives skerrivel_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skerrivel)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Skerrivel")
set(CPACK_PACKAGE_CONTACT "Skerrivel developers <skerrivel@skerrivel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pick values out of plain-text files by a rule of up to five keys")
set(CPACK_PACKAGE_DESCRIPTION
    "Skerrivel cuts a log, report or exported listing into records by a rule\n"
    "of up to five keys, each a begin string and an end, and shows one row per\n"
    "record: rows can be filtered, grouped with counts, sorted and written out\n"
    "as CSV. It reads Shift_JIS and UTF-8 text. skerrivel-cli does the same\n"
    "without a window.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://skerrivel.example/")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(TARGET skerrivel)
  # Named outright, so the package asks for them even where dpkg-shlibdeps is missing; the SVG
  # package also brings the image plugin that draws the icons, which nothing links against.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6widgets6, libqt6gui6, libqt6core6, libqt6svg6")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
endif()
find_program(SKERRIVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SKERRIVEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)

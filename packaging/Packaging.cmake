# What the two Debian packages install, as two install components: "cli" for skerrivel-cli (the
# batch command, its manual pages, completions and examples) and "window" for skerrivel (the
# window, its manual pages, menu entry, icons and AppStream metainfo). packaging/make-debs.sh
# stages each component and builds its package; included once, after every program target.

set(SKERRIVEL_PROGRAM_ICON "${PROJECT_SOURCE_DIR}/res/icons/program.svg")
set(skerrivel_packaging_out "${PROJECT_BINARY_DIR}/packaging")
set(skerrivel_generated_files)

# Debian compresses manual pages; gzip -n keeps the package reproducible (no name or time stamp).
function(skerrivel_man_page page language component)
  set(source "${CMAKE_CURRENT_LIST_DIR}/man/${language}/${page}")
  set(folder "${CMAKE_INSTALL_MANDIR}/${language}/man1")
  if(language STREQUAL "")
    set(source "${CMAKE_CURRENT_LIST_DIR}/man/${page}")
    set(folder "${CMAKE_INSTALL_MANDIR}/man1")
  endif()
  set(output "${skerrivel_packaging_out}/${folder}/${page}.gz")
  get_filename_component(output_folder "${output}" DIRECTORY)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_folder}"
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh "${source}" "${output}"
    DEPENDS "${source}"
    COMMENT "Compressing ${output}"
    VERBATIM)
  install(FILES "${output}" DESTINATION "${folder}" COMPONENT ${component})
  set(skerrivel_generated_files ${skerrivel_generated_files} "${output}" PARENT_SCOPE)
endfunction()

skerrivel_man_page(skerrivel-cli.1 "" cli)
skerrivel_man_page(skerrivel-cli.1 ja cli)

# Shell completion, where bash-completion and zsh look for it.
install(FILES "${CMAKE_CURRENT_LIST_DIR}/completion/skerrivel-cli.bash"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME skerrivel-cli
        COMPONENT cli)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/completion/_skerrivel-cli"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions" COMPONENT cli)

install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/skerrivel-cli/examples" COMPONENT cli
        PATTERN ".gitattributes" EXCLUDE
        PATTERN "*.png" EXCLUDE)

if(TARGET skerrivel)
  skerrivel_man_page(skerrivel.1 "" window)
  skerrivel_man_page(skerrivel.1 ja window)
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/skerrivel.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT window)
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/example.skerrivel.skerrivel.metainfo.xml"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT window)

  if(NOT EXISTS "${SKERRIVEL_PROGRAM_ICON}")
    message(WARNING "No program icon at ${SKERRIVEL_PROGRAM_ICON}: the menu entry will have none")
  else()
    set(icon_themes "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
    install(FILES "${SKERRIVEL_PROGRAM_ICON}" DESTINATION "${icon_themes}/scalable/apps"
            RENAME skerrivel.svg COMPONENT window)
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
        install(FILES "${png}" DESTINATION "${icon_themes}/${size}x${size}/apps" COMPONENT window)
      endforeach()
    endif()
  endif()
endif()

add_custom_target(skerrivel_packaging_files ALL DEPENDS ${skerrivel_generated_files})

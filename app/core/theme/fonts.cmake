# Bundles "Lato" 400/700/900 (fonts-lato) and the Material icon font
# (fonts-material-design-icons-iconfont) into the application's resources, so
# the application does not depend on the system's font configuration.
set(kestrova_font_files
  /usr/share/fonts/truetype/lato/Lato-Regular.ttf
  /usr/share/fonts/truetype/lato/Lato-Bold.ttf
  /usr/share/fonts/truetype/lato/Lato-Black.ttf
  /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf)
foreach(font IN LISTS kestrova_font_files)
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "${font} is missing: run scripts/setup to install the font packages")
  endif()
  get_filename_component(font_name ${font} NAME)
  set_source_files_properties(${font} PROPERTIES QT_RESOURCE_ALIAS ${font_name})
endforeach()
qt_add_resources(kestrova_core "kestrova_fonts" PREFIX "/fonts" FILES ${kestrova_font_files})

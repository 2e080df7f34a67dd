# Licence texts shown on the licence page. The standard licences come from the
# installed copies in /usr/share/common-licenses (base-files).
set(kestrova_apache_license /usr/share/common-licenses/Apache-2.0)
set(kestrova_lgpl_license /usr/share/common-licenses/LGPL-2.1)
set_source_files_properties(${kestrova_apache_license} PROPERTIES QT_RESOURCE_ALIAS cloudflared_LICENSE.txt)
set_source_files_properties(${kestrova_lgpl_license} PROPERTIES QT_RESOURCE_ALIAS ffmpeg_COPYING.LGPLv2.1.txt)
set(kestrova_source_offer ${CMAKE_CURRENT_LIST_DIR}/assets/licenses/ffmpeg_SOURCE_OFFER.txt)
set_source_files_properties(${kestrova_source_offer} PROPERTIES QT_RESOURCE_ALIAS ffmpeg_SOURCE_OFFER.txt)
qt_add_resources(kestrova_core "kestrova_licenses" PREFIX "/assets/licenses"
  FILES ${kestrova_apache_license} ${kestrova_lgpl_license} ${kestrova_source_offer})

# The resources built into the launcher: its five fonts, taken at build time
# from Debian's font packages (scripts/deps installs them) and embedded by
# type "FONTS" and number (platform/os/embedded_resource.h). The Loma faces
# are the package's files as they are; each CJK face is the one face a row
# needs, taken out of the package's collection (cmake/extract_font_face.py):
# the Simplified Chinese face of Noto Sans CJK, regular and bold. Rows 143
# and 144 are the same regular face and share its bytes in the program.
# Nothing of them is kept in the repository.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

find_file(LAUNCHER_LOMA_REGULAR Loma.ttf PATHS /usr/share/fonts/truetype/tlwg NO_DEFAULT_PATH)
find_file(LAUNCHER_LOMA_BOLD Loma-Bold.ttf PATHS /usr/share/fonts/truetype/tlwg NO_DEFAULT_PATH)
find_file(LAUNCHER_CJK_REGULAR NotoSansCJK-Regular.ttc PATHS /usr/share/fonts/opentype/noto NO_DEFAULT_PATH)
find_file(LAUNCHER_CJK_BOLD NotoSansCJK-Bold.ttc PATHS /usr/share/fonts/opentype/noto NO_DEFAULT_PATH)
foreach(font LAUNCHER_LOMA_REGULAR LAUNCHER_LOMA_BOLD LAUNCHER_CJK_REGULAR LAUNCHER_CJK_BOLD)
  if(NOT ${font})
    message(FATAL_ERROR "${font}: a font file of fonts-tlwg-loma-ttf or fonts-noto-cjk is missing; run scripts/deps")
  endif()
endforeach()

set(font_dir ${PROJECT_BINARY_DIR}/fonts)
file(MAKE_DIRECTORY ${font_dir})
set(cjk_family "Noto Sans CJK SC")
add_custom_command(
  OUTPUT ${font_dir}/SourceHanSansCNRegular.ttf
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/extract_font_face.py ${LAUNCHER_CJK_REGULAR}
          ${cjk_family} ${font_dir}/SourceHanSansCNRegular.ttf
  DEPENDS ${LAUNCHER_CJK_REGULAR} ${PROJECT_SOURCE_DIR}/cmake/extract_font_face.py
  COMMENT "Taking the regular Simplified Chinese face out of Noto Sans CJK"
  VERBATIM)
add_custom_command(
  OUTPUT ${font_dir}/SourceHanSansCNBold.ttf
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/extract_font_face.py ${LAUNCHER_CJK_BOLD}
          ${cjk_family} ${font_dir}/SourceHanSansCNBold.ttf
  DEPENDS ${LAUNCHER_CJK_BOLD} ${PROJECT_SOURCE_DIR}/cmake/extract_font_face.py
  COMMENT "Taking the bold Simplified Chinese face out of Noto Sans CJK"
  VERBATIM)

set(resources_cpp ${PROJECT_BINARY_DIR}/launcher_resources_data.cpp)
set(resource_files
  ${LAUNCHER_LOMA_REGULAR} ${LAUNCHER_LOMA_BOLD}
  ${font_dir}/SourceHanSansCNRegular.ttf ${font_dir}/SourceHanSansCNBold.ttf)
add_custom_command(
  OUTPUT ${resources_cpp}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/embed_resources.py ${resources_cpp}
          FONTS:138:${LAUNCHER_LOMA_REGULAR}
          FONTS:139:${LAUNCHER_LOMA_BOLD}
          FONTS:143:${font_dir}/SourceHanSansCNRegular.ttf
          FONTS:142:${font_dir}/SourceHanSansCNBold.ttf
          FONTS:144:${font_dir}/SourceHanSansCNRegular.ttf
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/embed_resources.py ${resource_files}
  COMMENT "Listing the resources built into the launcher"
  VERBATIM)
add_library(launcher_resources STATIC ${resources_cpp})
target_include_directories(launcher_resources PUBLIC ${PROJECT_SOURCE_DIR}/src)
# The assembler reads the files; the compiler's dependency list does not
# name them.
set_source_files_properties(${resources_cpp} PROPERTIES OBJECT_DEPENDS "${resource_files}")

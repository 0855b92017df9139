# The C libraries under core/, each found through its own CMake package where it installs one
# (vcpkg on Windows, newer upstream releases) and through pkg-config otherwise (Debian ships .pc
# files). Each ends up as one target, vantorel::<name>, whatever found it; on the pkg-config path
# the PkgConfig::<PREFIX> target of that prefix exists as well.

# vantorel_dependency(<name> PREFIX <pkg-config prefix> [REQUIRED]
#                     CONFIG <package> TARGETS <target>... PKG_CONFIG <module>...)
# Sets <PREFIX>_FOUND in the caller.
function(vantorel_dependency name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "REQUIRED" "PREFIX;CONFIG" "TARGETS;PKG_CONFIG")
  add_library(vantorel::${name} INTERFACE IMPORTED GLOBAL)
  find_package(${arg_CONFIG} CONFIG QUIET)
  foreach(target IN LISTS arg_TARGETS)
    if(TARGET ${target})
      target_link_libraries(vantorel::${name} INTERFACE ${target})
      message(STATUS "${name}: ${target} from the CMake package ${arg_CONFIG}")
      set(${arg_PREFIX}_FOUND TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(required "")
  if(arg_REQUIRED)
    set(required REQUIRED)
  endif()
  pkg_check_modules(${arg_PREFIX} ${required} IMPORTED_TARGET ${arg_PKG_CONFIG})
  if(${arg_PREFIX}_FOUND)
    target_link_libraries(vantorel::${name} INTERFACE PkgConfig::${arg_PREFIX})
    message(STATUS "${name}: pkg-config ${arg_PKG_CONFIG}")
  endif()
  set(${arg_PREFIX}_FOUND ${${arg_PREFIX}_FOUND} PARENT_SCOPE)
endfunction()

find_package(PkgConfig)
if(NOT PKG_CONFIG_FOUND)
  # Without pkg-config every library must come from its CMake package.
  function(pkg_check_modules prefix)
    if("REQUIRED" IN_LIST ARGN)
      message(FATAL_ERROR "${prefix}: no CMake package found, and no pkg-config to look further")
    endif()
  endfunction()
endif()

# MuPDF: vcpkg's port carries its own dependencies. Debian ships only the static library, whose
# bundled third-party code (extract, lcms2) sits in a second archive that only
# `pkg-config --static` names and that must follow libmupdf.a, and whose own dependencies are
# listed here.
vantorel_dependency(mupdf PREFIX MUPDF REQUIRED
  CONFIG unofficial-libmupdf TARGETS unofficial::libmupdf::libmupdf PKG_CONFIG mupdf)
# The Windows sysroot's mupdf.pc (scripts/windows-sysroot) names all of that itself.
if(TARGET PkgConfig::MUPDF AND NOT WIN32)
  set_property(TARGET PkgConfig::MUPDF APPEND PROPERTY INTERFACE_LINK_LIBRARIES mupdf-third)
  pkg_check_modules(MUPDF_DEPS REQUIRED IMPORTED_TARGET
    mujs gumbo libopenjp2 jbig2dec harfbuzz freetype2 libjpeg zlib)
  target_link_libraries(vantorel::mupdf INTERFACE PkgConfig::MUPDF_DEPS)
endif()

vantorel_dependency(spng PREFIX SPNG REQUIRED
  CONFIG SPNG TARGETS spng::spng spng::spng_static PKG_CONFIG spng)
# libjpeg-turbo directly: the canvas decodes only the rows and columns its crop box needs.
vantorel_dependency(jpeg PREFIX LIBJPEG REQUIRED
  CONFIG libjpeg-turbo TARGETS libjpeg-turbo::jpeg libjpeg-turbo::jpeg-static PKG_CONFIG libjpeg)
# Optional: the PNG encoder's faster deflate.
vantorel_dependency(deflate PREFIX DEFLATE
  CONFIG libdeflate TARGETS libdeflate::libdeflate_shared libdeflate::libdeflate_static
  PKG_CONFIG libdeflate)
# Little CMS 2: output profiles, embedded source profiles and the soft proof.
vantorel_dependency(lcms2 PREFIX LCMS2 REQUIRED
  CONFIG lcms2 TARGETS lcms2::lcms2 PKG_CONFIG lcms2)

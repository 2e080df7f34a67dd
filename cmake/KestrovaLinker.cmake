# Programs (test suites, test peers, tools, the host) link with lld, several
# times faster than GNU ld on their debug information. The shared libraries
# keep GNU ld: it exports the unique symbols of template statics whatever the
# version script says, so a program and the library share one copy of each.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KESTROVA_HAVE_LLD)
if(KESTROVA_HAVE_LLD)
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -fuse-ld=lld")
endif()

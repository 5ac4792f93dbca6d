# Installation of the programs.
include(GNUInstallDirs)
install(TARGETS vorncom vorndec RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

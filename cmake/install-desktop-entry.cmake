# Installs the desktop entry with the program named by its full path under
# the prefix the installation uses (which may be given only to
# `cmake --install --prefix`). KWin admits a program to its screenshot
# service by that path (X-KDE-DBUS-Restricted-Interfaces), and it also runs
# the program when PATH lacks the prefix's bin folder.
# Set by the install(CODE) that includes it: KWPSHOT_ENTRY (the source
# entry), KWPSHOT_ENTRY_OUT (where the installed text is made), KWPSHOT_BINDIR
# and KWPSHOT_DATADIR (relative to the prefix).
get_filename_component(name "${KWPSHOT_ENTRY}" NAME)
file(READ "${KWPSHOT_ENTRY}" entry)
string(REGEX REPLACE "(^|\n)Exec=kwpshot" "\\1Exec=${CMAKE_INSTALL_PREFIX}/${KWPSHOT_BINDIR}/kwpshot" entry "${entry}")
file(WRITE "${KWPSHOT_ENTRY_OUT}/${name}" "${entry}")
file(INSTALL "${KWPSHOT_ENTRY_OUT}/${name}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${KWPSHOT_DATADIR}/applications")

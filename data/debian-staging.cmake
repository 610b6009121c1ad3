# Run by cpack on the staged files before it packs them: what only the Debian
# package has. The compiler's version notes (.comment) come out of the
# programs and the video module, as Debian's own packaging tools strip them,
# and lintian gets the package's overrides.
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(GLOB programs "${staged}/games/*" "${staged}/bin/*" "${staged}/lib/*/firedemo/*.so" "${staged}/lib/firedemo/*.so")
foreach(program IN LISTS programs)
  execute_process(COMMAND objcopy --remove-section=.comment "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# Its mode is set, not taken from the source tree (a release tarball's files
# may be group-writable), and so are those of the folders made here and of
# /usr, which cpack makes, whatever the umask.
file(MAKE_DIRECTORY "${staged}/share/lintian/overrides")
file(CHMOD "${staged}" "${staged}/share/lintian" "${staged}/share/lintian/overrides"
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(COPY "${CPACK_FIREDEMO_DATA_DIR}/lintian-overrides" DESTINATION "${staged}/share/lintian/overrides"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(RENAME "${staged}/share/lintian/overrides/lintian-overrides" "${staged}/share/lintian/overrides/firedemo")

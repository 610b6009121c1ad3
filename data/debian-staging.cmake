# Run by cpack on the staged files before it packs them: what only the Debian
# package has. The compiler's version notes (.comment) come out of the
# programs and the video module, as Debian's own packaging tools strip them,
# and lintian gets the package's overrides.
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(GLOB programs "${staged}/games/*" "${staged}/bin/*" "${staged}/lib/*/firedemo/*.so" "${staged}/lib/firedemo/*.so")
foreach(program IN LISTS programs)
  execute_process(COMMAND objcopy --remove-section=.comment "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(MAKE_DIRECTORY "${staged}/share/lintian/overrides")
file(COPY_FILE "${CPACK_FIREDEMO_DATA_DIR}/lintian-overrides" "${staged}/share/lintian/overrides/firedemo")

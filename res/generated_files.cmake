# Install-time script for the files made while installing:
# - the desktop entry, with the absolute path of the installed program,
#   which only the install knows (cmake --install --prefix, or /usr for the
#   package), so the menu finds the program whether or not its folder is on
#   PATH;
# - the man page and the changelog, compressed as Debian keeps them.
# Each install works in a folder of its own, so two at once (the tests do
# that) don't write over each other's files.
# Set beforehand: VINTOREL_SOURCE_DIR, VINTOREL_WORK_DIR, VINTOREL_BINDIR,
# VINTOREL_APPLICATIONS_DIR, VINTOREL_MAN1_DIR, VINTOREL_DOC_DIR.

function(under_prefix dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

string(RANDOM LENGTH 12 tag)
set(work "${VINTOREL_WORK_DIR}/install-${tag}")
file(MAKE_DIRECTORY "${work}")

# The Exec key's quoting: a path with a space or another reserved character
# goes in double quotes, inside which ", `, $ and \ take a backslash; "%" is
# doubled everywhere. The key's value is a string value as well, where a
# backslash is written twice.
under_prefix("${VINTOREL_BINDIR}" bindir)
set(exec "${bindir}/vintorel")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
configure_file("${VINTOREL_SOURCE_DIR}/vintorel.desktop.in" "${work}/vintorel.desktop" @ONLY)
under_prefix("${VINTOREL_APPLICATIONS_DIR}" applications)
file(INSTALL DESTINATION "${applications}" TYPE FILE FILES "${work}/vintorel.desktop")

# -n: no name or time stamp inside, so the same source gives the same bytes.
foreach(doc vintorel.1 changelog)
  execute_process(COMMAND gzip -9nc "${VINTOREL_SOURCE_DIR}/${doc}"
                  OUTPUT_FILE "${work}/${doc}.gz" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${doc}: ${failed}")
  endif()
endforeach()
under_prefix("${VINTOREL_MAN1_DIR}" man1)
file(INSTALL DESTINATION "${man1}" TYPE FILE FILES "${work}/vintorel.1.gz")
under_prefix("${VINTOREL_DOC_DIR}" doc)
file(INSTALL DESTINATION "${doc}" TYPE FILE FILES "${work}/changelog.gz")

file(REMOVE_RECURSE "${work}")

# Writes the engine revision that reports state: Corvane's version (the project's), and the
# source revision when the tree is a git checkout. Run at every build, it rewrites the file
# only when the text changes, so nothing rebuilds for nothing.
#   cmake -DSOURCE_DIR=... -DVERSION=... -DOUTPUT=... -P EngineRevision.cmake
set(revision "corvane ${VERSION}")
find_program(GIT_PROGRAM git)
if(GIT_PROGRAM AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_PROGRAM}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND commit MATCHES "^[0-9a-f]+$")
    set(revision "${revision} (${commit})")
  endif()
endif()
set(text "${revision}\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT "${previous}" STREQUAL "${text}")
  file(WRITE "${OUTPUT}" "${text}")
endif()

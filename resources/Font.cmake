# The editor's typeface, made by the build and compiled into solvane_core.
#
# Configure fetches the variable font from the npm package (once per build
# tree; npm's own cache serves the nested sanitizer trees), a build step pins
# its axes into a static TrueType font, and juce_add_binary_data embeds it.

set(SOLVANE_FONT_PACKAGE "@fontsource-variable/nunito-sans")
set(SOLVANE_FONT_PACKAGE_VERSION "5.3.0")
set(SOLVANE_FONT_PACKAGE_FILE "fontsource-variable-nunito-sans-${SOLVANE_FONT_PACKAGE_VERSION}.tgz")
set(SOLVANE_FONT_SOURCE_MEMBER "package/files/nunito-sans-latin-full-normal.woff2")
# The published file; a different one would give a different instance.
set(SOLVANE_FONT_SOURCE_SHA256 "7582a954b2628df12d7d2765822d4fa2a23076448f76ea61348de415b1848b42")

set(_font_dir "${CMAKE_BINARY_DIR}/font")
set(_font_source "${_font_dir}/${SOLVANE_FONT_SOURCE_MEMBER}")
set(_font_ttf "${_font_dir}/NunitoSans-CondensedBold.ttf")
set(_font_script "${CMAKE_CURRENT_LIST_DIR}/make_font.py")

function(_solvane_font_source_ok out)
    set(${out} FALSE PARENT_SCOPE)
    if(EXISTS "${_font_source}")
        file(SHA256 "${_font_source}" _sha)
        if(_sha STREQUAL SOLVANE_FONT_SOURCE_SHA256)
            set(${out} TRUE PARENT_SCOPE)
        endif()
    endif()
endfunction()

_solvane_font_source_ok(_font_source_ok)
if(NOT _font_source_ok)
    if(NOT EXISTS "${_font_dir}/${SOLVANE_FONT_PACKAGE_FILE}")
        find_program(SOLVANE_NPM npm)
        if(NOT SOLVANE_NPM)
            message(FATAL_ERROR "npm is needed once to fetch ${SOLVANE_FONT_PACKAGE}@${SOLVANE_FONT_PACKAGE_VERSION} (apt-get install npm)")
        endif()
        file(MAKE_DIRECTORY "${_font_dir}")
        message(STATUS "Fetching ${SOLVANE_FONT_PACKAGE}@${SOLVANE_FONT_PACKAGE_VERSION}")
        execute_process(
            COMMAND "${SOLVANE_NPM}" pack "${SOLVANE_FONT_PACKAGE}@${SOLVANE_FONT_PACKAGE_VERSION}"
                    --pack-destination "${_font_dir}" --prefer-offline --silent
                    --ignore-scripts --update-notifier=false
            WORKING_DIRECTORY "${_font_dir}"
            RESULT_VARIABLE _npm_result
            OUTPUT_QUIET
            ERROR_VARIABLE _npm_error)
        if(NOT _npm_result EQUAL 0 OR NOT EXISTS "${_font_dir}/${SOLVANE_FONT_PACKAGE_FILE}")
            message(FATAL_ERROR "npm pack ${SOLVANE_FONT_PACKAGE}@${SOLVANE_FONT_PACKAGE_VERSION} failed:\n${_npm_error}")
        endif()
    endif()
    file(ARCHIVE_EXTRACT INPUT "${_font_dir}/${SOLVANE_FONT_PACKAGE_FILE}" DESTINATION "${_font_dir}"
         PATTERNS "${SOLVANE_FONT_SOURCE_MEMBER}" "package/LICENSE")
    _solvane_font_source_ok(_font_source_ok)
    if(NOT _font_source_ok)
        file(REMOVE "${_font_dir}/${SOLVANE_FONT_PACKAGE_FILE}" "${_font_source}")
        message(FATAL_ERROR "${SOLVANE_FONT_SOURCE_MEMBER} in ${SOLVANE_FONT_PACKAGE_FILE} is not the expected file (SHA-256 differs)")
    endif()
endif()

# Debian's interpreter first: a python3 earlier on PATH (pyenv) may lack fontTools.
find_program(SOLVANE_FONT_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(SOLVANE_FONT_PYTHON NAMES python3)
if(SOLVANE_FONT_PYTHON)
    execute_process(COMMAND "${SOLVANE_FONT_PYTHON}" -c "import brotli, fontTools.varLib.instancer"
                    RESULT_VARIABLE _font_python_result OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT SOLVANE_FONT_PYTHON OR NOT _font_python_result EQUAL 0)
    message(FATAL_ERROR "Making the font needs a python3 with fontTools and brotli (apt-get install python3-fonttools python3-brotli); set SOLVANE_FONT_PYTHON to it")
endif()

set(_font_command "${SOLVANE_FONT_PYTHON}" "${_font_script}" "${_font_source}" "${_font_ttf}")
add_custom_command(OUTPUT "${_font_ttf}"
    COMMAND ${_font_command}
    DEPENDS "${_font_source}" "${_font_script}"
    COMMENT "Making NunitoSans-CondensedBold.ttf"
    VERBATIM)
# juce_add_binary_data insists that its inputs exist at configure time, so a
# fresh tree makes the font once here; the rule above keeps it current.
if(NOT EXISTS "${_font_ttf}")
    execute_process(COMMAND ${_font_command} RESULT_VARIABLE _font_result)
    if(NOT _font_result EQUAL 0)
        message(FATAL_ERROR "Making ${_font_ttf} failed")
    endif()
endif()

juce_add_binary_data(solvane_font_data
    NAMESPACE Solvane_Font_Data
    HEADER_NAME Solvane_Font_Data.h
    SOURCES "${_font_ttf}")
# JUCE's rule depends only on its list of inputs; re-embed when the font changes.
add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_solvane_font_data/JuceLibraryCode/BinaryData1.cpp"
    DEPENDS "${_font_ttf}"
    APPEND)
target_link_libraries(solvane_core PRIVATE solvane_font_data)

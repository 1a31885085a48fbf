# Every build option of the project lives here.
option(VEXOR_WERROR "Treat warnings as errors" ON)
set(VEXOR_SANITIZE "" CACHE STRING "Sanitizer build: empty, 'address' (address+undefined) or 'thread'")
option(VEXOR_BUILD_GUI "Build the Qt window" ON)
option(VEXOR_FUZZ "Build libFuzzer targets (clang only)" OFF)
# The benchmarks print figures and test nothing, so the sanitizer builds leave them out.
option(VEXOR_BENCH "Build the benchmarks" ON)
# Precompiled Qt headers for the window and its QtTest programs (cmake/precompiled_headers.cmake,
# tests/app/CMakeLists.txt): most of each build's compile time went into parsing them again.
option(VEXOR_PCH "Precompile the Qt headers" ON)
set(VEXOR_QT_PCH_HEADERS
    <QApplication> <QWidget> <QDialog> <QLabel> <QPushButton> <QLineEdit> <QComboBox> <QCheckBox>
    <QBoxLayout> <QTableView> <QHeaderView> <QAbstractTableModel> <QSortFilterProxyModel>
    <QTimer> <QThread> <QSettings> <QStandardPaths> <QString> <QStringList>)

add_library(vexor_settings INTERFACE)
target_compile_options(vexor_settings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(VEXOR_WERROR)
  target_compile_options(vexor_settings INTERFACE -Werror)
endif()

# GCC and Clang announce a sanitizer to the code in different ways; these names work with both.
if(VEXOR_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(VEXOR_SANITIZER_ADDRESS)
elseif(VEXOR_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(VEXOR_SANITIZER_THREAD)
elseif(NOT VEXOR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VEXOR_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Coverage instrumentation for the whole build, so the fuzzers see into the core; only
# the fuzz targets themselves link the libFuzzer driver.
if(VEXOR_FUZZ)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  else()
    message(WARNING "VEXOR_FUZZ needs Clang; the fuzz targets are not built")
  endif()
endif()

# GoogleTest and the Qt headers the tests use are parsed once for the whole suite instead of once per test file:
# every test's sources reuse one precompiled header, built by a target of its own.
#
# GCC takes a precompiled header only where every macro it was built with is defined alike, and where no macro
# defined since appears in it. Qt defines a macro per module linked (QT_WIDGETS_LIB ...) and QtTest reads them,
# so the header leaves QtTest out and its target defines no Qt macro: it then serves plain, GUI and X11 tests
# alike. It holds QtCore's headers only, which every test can include. Its compile options match the tests'
# (position-independent code, the warnings' target); a source whose options differ compiles as before, only
# without the saving, with a warning that does not stop the build.
add_library(velto_test_precompiled_headers STATIC ${PROJECT_SOURCE_DIR}/tests/support/precompiled_headers.cpp)
set_target_properties(velto_test_precompiled_headers PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
target_include_directories(velto_test_precompiled_headers BEFORE PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/support/gtest_custom)
target_include_directories(velto_test_precompiled_headers SYSTEM PRIVATE
    $<TARGET_PROPERTY:Qt6::Core,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(velto_test_precompiled_headers PRIVATE GTest::gtest velto_warnings)
# Qt's targets define QT_NO_DEBUG for their users in optimised builds, the tests' sources included.
target_compile_definitions(velto_test_precompiled_headers PRIVATE $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
target_precompile_headers(velto_test_precompiled_headers PRIVATE
    <gtest/gtest.h>
    <QByteArray> <QCoreApplication> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QHash> <QList> <QObject>
    <QProcess> <QRegularExpression> <QSettings> <QString> <QStringList> <QTemporaryDir> <QTimer> <QUrl>
    <chrono> <functional> <map> <memory> <optional> <string> <vector>)

# Lets the sources of `target` reuse the tests' precompiled header.
function(velto_use_test_precompiled_headers target)
    target_precompile_headers(${target} REUSE_FROM velto_test_precompiled_headers)
    target_compile_options(${target} PRIVATE -Wno-error=invalid-pch)
endfunction()

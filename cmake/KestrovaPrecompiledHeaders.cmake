# Precompiled headers: the heavy headers that most translation units include
# (Qt, QCoro, nlohmann json, GoogleTest, Boost.Asio) are parsed once per family
# of targets rather than once per translation unit. One target of a family, its
# host, compiles them; the others reuse the result, which GCC accepts only from
# a compilation with the same flags (with -Winvalid-pch it warns and parses the
# headers itself otherwise), so a family groups targets built alike.

# The application's layers and the test peers built on them.
set(kestrova_pch_app
  <algorithm> <chrono> <functional> <map> <memory> <optional> <stdexcept> <string> <utility> <variant> <vector>
  <QByteArray> <QColor> <QCoreApplication> <QCryptographicHash> <QDateTime> <QEventLoop> <QHash> <QHostAddress>
  <QList> <QMap> <QNetworkAccessManager> <QObject> <QPointer> <QSharedPointer> <QString> <QStringList> <QUrl>
  <QVariant>
  <QQmlComponent> <QQmlEngine> <QtQml/qqmlprivate.h> <QtQml/qqmlregistration.h>
  <QCoroTask>
  <platform/json/json_instantiations.h>)

# The application's test suites.
set(kestrova_pch_tests ${kestrova_pch_app}
  <QDir> <QFile> <QGuiApplication> <QRegularExpression> <QSignalSpy> <QTemporaryDir> <QTest> <QThread>
  <gtest/gtest.h>)

# The P2P library (no Qt), its test peers and its test suites.
set(kestrova_pch_p2p
  <algorithm> <array> <chrono> <cstdint> <functional> <map> <memory> <optional> <span> <string> <string_view>
  <utility> <vector>
  <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp> <boost/asio/detached.hpp> <boost/asio/io_context.hpp>
  <boost/asio/ip/tcp.hpp> <boost/asio/ip/udp.hpp> <boost/asio/redirect_error.hpp> <boost/asio/steady_timer.hpp>
  <boost/asio/use_awaitable.hpp>
  <nlohmann/json.hpp>)

# kestrova_precompiled_headers(<target> <family> [HOST] [MOC]): <target> compiles
# with the precompiled headers of <family> (app, tests or p2p). The family's HOST
# compiles them and is named before the targets that reuse them. The target's
# moc output compiles without them unless MOC is given: for most targets it is
# empty or nearly so (their sources include their own), and loading the
# precompiled headers costs seconds where the few Qt headers it needs cost less.
function(kestrova_precompiled_headers target family)
  cmake_parse_arguments(PARSE_ARGV 2 arg "HOST;MOC" "" "")
  # ccache falls back to preprocessing a source when its direct lookup misses,
  # and GCC keeps the precompiled header in that output only with this flag.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)
  # The application's headers declare the JSON document classes compiled
  # elsewhere.
  if(family MATCHES "^(app|tests)$")
    target_link_libraries(${target} PRIVATE kestrova_json_instantiations)
  endif()
  if(NOT arg_MOC)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  if(arg_HOST)
    target_precompile_headers(${target} PRIVATE ${kestrova_pch_${family}})
    set_property(GLOBAL PROPERTY kestrova_pch_host_${family} ${target})
    return()
  endif()
  get_property(host GLOBAL PROPERTY kestrova_pch_host_${family})
  if(NOT host)
    message(FATAL_ERROR "${target}: the precompiled headers of \"${family}\" have no host yet")
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

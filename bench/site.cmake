# A large site's program folder (SiteStore: also for other benchmarks and probes), and the platform's
# start, pages and attendance walk on it (bench/probes/run BUILD site runs it against an empty folder).
orv_bench(NAME bench_site SOURCES site/SiteBench.cpp site/SiteStore.cpp site/AttWalk.cpp site/ElsewhereWalk.cpp
  AgedStore.cpp
  DEPS app PkgConfig::SQLITE3 Qt6::Widgets Qt6::Test)

orv_bench(NAME bench_system_log SOURCES system/LogPageBench.cpp DEPS system PkgConfig::SQLITE3)
orv_bench(NAME bench_accounts SOURCES system/AccountHashBench.cpp DEPS store OpenSSL::Crypto)

# Different events sharing one header from a flooding terminal, with an honest terminal's passes
# beside them, through the records subsystem's share of the terminal link, against bare code.
orv_bench(NAME bench_resend_flood SOURCES records/ResendFloodBench.cpp DEPS records_core PkgConfig::SQLITE3)

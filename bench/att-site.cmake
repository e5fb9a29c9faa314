# The attendance pages at a site's size (50 000 users, a month): each long list's first view and a
# walk through it against bare statements reading the same rows; a month's computation's memory.
orv_bench(NAME bench_att_site SOURCES att-site/AttSiteBench.cpp DEPS attendance PkgConfig::SQLITE3)

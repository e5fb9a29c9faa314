# The attendance rules pages: the time-period list filled with 500 periods, against the same cells
# written straight into a list of the same look.
orv_bench(NAME bench_att_rule_pages SOURCES att-pages/AttRulePagesBench.cpp DEPS attendance)

# Writes the schema file into a C++ source as one raw string: cmake -DIN=schema.sql -DOUT=x.cpp -P
file(READ ${IN} text)
string(FIND "${text}" ")ATTSCHEMA\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "schema.sql holds the raw-string delimiter")
endif()
file(WRITE ${OUT}.tmp "// Generated from attendance/db/schema.sql; do not edit.\nextern const char* const kAttSchemaSql;\nconst char* const kAttSchemaSql = R\"ATTSCHEMA(${text})ATTSCHEMA\";\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)

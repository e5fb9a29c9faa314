orv_bench(NAME bench_person_save SOURCES personnel/PersonSaveBench.cpp
  DEPS personnel terminal_sim_core PkgConfig::SQLITE3 Qt6::Core)
orv_bench(NAME bench_person_editor SOURCES personnel/PersonEditorBench.cpp DEPS personnel Qt6::Widgets)
orv_bench(NAME bench_person_list SOURCES personnel/PersonListBench.cpp
  DEPS personnel terminal_sim_core PkgConfig::SQLITE3 Qt6::Widgets)
orv_bench(NAME bench_export SOURCES personnel/ExportBench.cpp DEPS personnel_core PkgConfig::SQLITE3 Qt6::Core)
orv_bench(NAME bench_distribute SOURCES personnel/DistributeBench.cpp
  DEPS personnel_core records_core terminal_sim_core Qt6::Core)
# The import's bare baseline decodes pictures with libjpeg itself, for its information figure; its peaks
# write their pictures with libjpeg and zlib (tests/common/CraftedPictures.h).
pkg_check_modules(BENCH_JPEG REQUIRED IMPORTED_TARGET libjpeg)
find_package(ZLIB REQUIRED)
orv_bench(NAME bench_import SOURCES personnel/ImportBench.cpp
  DEPS personnel_core PkgConfig::SQLITE3 PkgConfig::BENCH_JPEG ZLIB::ZLIB Qt6::Gui)
# A picture shown in a page's tile (plat::imaging::DecodeToFit) against bare libjpeg and OpenCV.
orv_bench(NAME bench_picture_tile SOURCES personnel/PictureTileBench.cpp
  DEPS platform_imaging orv_opencv PkgConfig::BENCH_JPEG)
# A bulk transfer to honest terminals and one that never answers its batches or answers them late (the
# batcher over the terminal library and the simulator), against the honest terminals alone.
orv_bench(NAME bench_transfer SOURCES personnel/TransferBench.cpp
  DEPS personnel_core terminal_sim_core Qt6::Core)
# The start's mend of the attendance database against the platform's, on 50 000 persons.
orv_bench(NAME bench_attendance_mend SOURCES personnel/AttendanceMendBench.cpp DEPS app PkgConfig::SQLITE3 Qt6::Core)

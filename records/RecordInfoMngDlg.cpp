/*
 * Sets up the shared record list page for pass records: it binds the page to the record
 * controller's singleton and supplies headings, export text, export kind and advanced-search mode,
 * while RecordListPage does the searching, layout and export.
 */
#include "records/RecordInfoMngDlg.h"

CRecordInfoMngDlg::CRecordInfoMngDlg()
    : RecordListPage(*TSingleton<CRecordInfoMngControl>::GetInstance(),
                     {.advancedMode = 3,
                      .exportKind = 3,
                      .headings = {LANG_KEY("STARMGLabel1", "Record Management"), LANG_KEY("STARMGLabel2", "Record Management"),
                                   LANG_KEY("STARMGLabel3", "Record Management"), LANG_KEY("STARMGLabel4", "Record Management"),
                                   LANG_KEY("STARMGLabel5", "Record Management"), LANG_KEY("STARMGLabel6", "Record Management"),
                                   LANG_KEY("STARMGLabel7", "Record Management")},
                      .exportText = LANG_KEY("Export record", "COMPARISON RECORD")})
{
}

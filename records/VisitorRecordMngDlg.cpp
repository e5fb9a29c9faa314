/*
 * Configures the shared record-list page for visitor records: the constructor hands the base the
 * visitor controller singleton and a parameter block with the search mode, export kind, seven
 * headings and export text, and adds no behaviour of its own.
 */
#include "records/VisitorRecordMngDlg.h"

CVisitorRecordMngDlg::CVisitorRecordMngDlg()
    : RecordListPage(*TSingleton<CVisitorRecordMngControl>::GetInstance(),
                     {.advancedMode = 4,
                      .exportKind = 4,
                      .headings = {LANG_KEY("STAVRMGLabel1", "Record Management"), LANG_KEY("STAVRMGLabel2", "Record Management"),
                                   LANG_KEY("STAVRMGLabel3", "Record Management"), LANG_KEY("STAVRMGLabel4", "Record Management"),
                                   LANG_KEY("STAVRMGLabel5", "Record Management"), LANG_KEY("STAVRMGLabel6", "Record Management"),
                                   LANG_KEY("STAVRMGLabel7", "Record Management")},
                      .exportText = LANG_KEY("Export record", "VISITOR RECORD")})
{
}
